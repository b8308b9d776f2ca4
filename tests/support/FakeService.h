#pragma once
// A stand-in for the upload service: an HTTPS server on 127.0.0.1 and a free port with a
// certificate from a test CA made at start. It records every request and answers what the
// test programs (status, body, stalls, dropped connections, Basic challenges).

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TRecordedPart {
    std::string Name;
    std::string FileName;     // empty for a text field
    std::string ContentType;  // empty when the part carried none
    bool HasFileName = false;
    std::string Data;
};

struct TRecordedRequest {
    std::string Method;
    std::string Path;   // without the query
    std::string Query;  // raw, without "?"
    std::map<std::string, std::string> Headers;  // lower-case names
    std::string Body;                            // raw body (kept only when bodies are kept)
    size_t BodySize = 0;
    std::vector<TRecordedPart> Parts;             // multipart parts in the order sent

    std::string Header(const std::string& AName) const;  // case-insensitive; "" when missing
    bool HasHeader(const std::string& AName) const;
    std::vector<std::string> FieldNames() const;
    const TRecordedPart* Part(const std::string& AName) const;
    std::string Field(const std::string& AName) const;  // "" when missing
};

struct TFakeAnswer {
    int Status = 200;
    std::string ContentType = "text/html; charset=UTF-8";
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;
    int StallMs = 0;       // wait this long before answering (cut short when the service stops)
    bool Drop = false;     // announce a body and close the connection instead of sending it
    // When not empty: a request without exactly this Authorization value gets a 401 Basic
    // challenge instead of the answer.
    std::string RequireAuthorization;
};

class TFakeService {
public:
    TFakeService();
    ~TFakeService();
    TFakeService(const TFakeService&) = delete;
    TFakeService& operator=(const TFakeService&) = delete;

    int Port() const { return FPort; }
    // "127.0.0.1:port": the value for the service host setting.
    QString Host() const;
    QString BaseURL() const;  // "https://127.0.0.1:port"
    // PEM file of the test CA that signed the server certificate.
    static QString CABundle();

    // Programs the answer to requests whose path equals APath and whose raw query contains
    // AQuery (empty: any); the last matching rule wins. Unmatched requests get 404.
    void On(const std::string& AMethod, const std::string& APath, const TFakeAnswer& AAnswer,
            const std::string& AQuery = std::string());
    // Full control: when set, it answers every request.
    void SetHandler(std::function<TFakeAnswer(const TRecordedRequest&)> AHandler);
    // Bodies of 200 MB need not be kept in memory twice.
    void SetKeepBodies(bool AValue) { FKeepBodies = AValue; }

    std::vector<TRecordedRequest> Requests() const;
    size_t Count() const;
    void Clear();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    int FPort = 0;
    std::atomic<bool> FKeepBodies{true};
    friend struct TImpl;
};

// Splits a multipart/form-data body by the boundary given in AContentType, keeping the order.
std::vector<TRecordedPart> ParseMultipart(const std::string& AContentType, const std::string& ABody);
