/*
 * Runs an HTTPS server on the loopback address inside the test program, records the requests it
 * gets and answers each from a handler or from a list of rules. A throwaway CA signs the server's
 * certificate, and a client that trusts the CA file can connect. A request passes the pre-routing
 * hook, has its body read, is parsed and recorded, and only then gets its answer. Server threads
 * and the test share the rules, the handler and the records under one mutex.
 */
#include "FakeService.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string Lower(std::string S)
{
    for (auto& C : S)
        C = char(std::tolower(static_cast<unsigned char>(C)));
    return S;
}

// Throws instead of returning an error, so a failed certificate step ends the construction of the
// PKI at once.
void Check(bool AOk, const char* AWhat)
{
    if (!AOk)
        throw std::runtime_error(std::string("test certificate: ") + AWhat);
}

// The context gives OpenSSL both certificates: "hash" is computed from the subject's public key
// and "keyid" is read from the issuer. So the subject's key must be set, and the issuer's key
// identifier added, before this is called for them.
void AddExt(X509* ACert, X509* AIssuer, int ANid, const char* AValue)
{
    X509V3_CTX Ctx;
    X509V3_set_ctx_nodb(&Ctx);
    X509V3_set_ctx(&Ctx, AIssuer, ACert, nullptr, nullptr, 0);
    X509_EXTENSION* E = X509V3_EXT_conf_nid(nullptr, &Ctx, ANid, AValue);
    Check(E != nullptr, "extension");
    // Position -1 appends. The certificate takes its own copy, so the extension is still ours to
    // free.
    X509_add_ext(ACert, E, -1);
    X509_EXTENSION_free(E);
}

// Without an issuer the certificate names and signs itself, which makes the CA; otherwise
// AIssuerKey must be the private key of AIssuer. The caller owns the result.
X509* MakeCert(EVP_PKEY* AKey, const char* ACN, X509* AIssuer, EVP_PKEY* AIssuerKey, long ASerial, bool ACA)
{
    X509* C = X509_new();
    Check(C != nullptr, "new");
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(C, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(C), ASerial);
    // Valid from an hour ago, so a small clock difference does not make it "not yet valid", until
    // 7 * 24 * 3600 = 604800 seconds from now.
    X509_gmtime_adj(X509_getm_notBefore(C), -3600);
    X509_gmtime_adj(X509_getm_notAfter(C), 7L * 24 * 3600);
    X509_set_pubkey(C, AKey);
    X509_NAME* N = X509_get_subject_name(C);
    X509_NAME_add_entry_by_txt(N, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(ACN), -1, -1, 0);
    X509_set_issuer_name(C, AIssuer ? X509_get_subject_name(AIssuer) : N);
    X509* Iss = AIssuer ? AIssuer : C;
    if (ACA) {
        AddExt(C, Iss, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(C, Iss, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExt(C, Iss, NID_subject_key_identifier, "hash");
    } else {
        AddExt(C, Iss, NID_basic_constraints, "critical,CA:FALSE");
        AddExt(C, Iss, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExt(C, Iss, NID_ext_key_usage, "serverAuth");
        AddExt(C, Iss, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        AddExt(C, Iss, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    // X509_sign returns the signature's length, and 0 on failure.
    Check(X509_sign(C, AIssuerKey ? AIssuerKey : AKey, EVP_sha256()) > 0, "sign");
    return C;
}

// The test CA and the server certificate, made once per test program.
struct TTestPKI {
    EVP_PKEY* CAKey = nullptr;
    X509* CA = nullptr;
    EVP_PKEY* Key = nullptr;
    X509* Cert = nullptr;
    // Removes the directory, and the CA file with it, when the PKI is destroyed.
    QTemporaryDir Dir;
    QString CAFile;

    TTestPKI()
    {
        CAKey = EVP_EC_gen("P-256");
        Key = EVP_EC_gen("P-256");
        Check(CAKey && Key, "key");
        // The CA goes first, since the server certificate needs its name, key and key identifier.
        // The serials differ because one issuer must not use a serial twice.
        CA = MakeCert(CAKey, "Pixaroon Test CA", nullptr, nullptr, 1, true);
        Cert = MakeCert(Key, "127.0.0.1", CA, CAKey, 2, false);
        CAFile = Dir.filePath(QStringLiteral("test-ca.pem"));
        BIO* B = BIO_new_file(QFile::encodeName(CAFile).constData(), "w");
        Check(B != nullptr, "ca file");
        // Only the CA certificate is written; both private keys stay in memory.
        PEM_write_bio_X509(B, CA);
        BIO_free(B);
    }
    ~TTestPKI()
    {
        X509_free(Cert);
        X509_free(CA);
        EVP_PKEY_free(Key);
        EVP_PKEY_free(CAKey);
    }
    static TTestPKI& Get()
    {
        // A function-local static is built on first use, and by one thread even if several ask at
        // once.
        static TTestPKI P;
        return P;
    }
};

std::string Unquote(const std::string& AValue)
{
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (AValue.size() >= 2 && AValue.front() == '"' && AValue.back() == '"')
        return AValue.substr(1, AValue.size() - 2);
    return AValue;
}

// Value of a parameter (name=value or name="value") in a header value.
bool HeaderParam(const std::string& AHeader, const std::string& AName, std::string& AValue)
{
    size_t Pos = 0;
    while (Pos < AHeader.size()) {
        size_t Semi = AHeader.find(';', Pos);
        // A quoted value may hold ';'.
        size_t Q = AHeader.find('"', Pos);
        // In form-data; name="a;b" the second item starts at 10 and the first ';' after it is at
        // 18, inside the quotes at 16 and 20. The search starts again from 20, so the item runs to
        // the end of the value instead of stopping after a.
        if (Q != std::string::npos && Q < Semi) {
            size_t Q2 = AHeader.find('"', Q + 1);
            if (Q2 != std::string::npos)
                Semi = AHeader.find(';', Q2);
        }
        std::string Item = AHeader.substr(Pos, Semi == std::string::npos ? std::string::npos : Semi - Pos);
        while (!Item.empty() && Item.front() == ' ')
            Item.erase(0, 1);
        const size_t Eq = Item.find('=');
        if (Eq != std::string::npos && Lower(Item.substr(0, Eq)) == AName) {
            AValue = Unquote(Item.substr(Eq + 1));
            return true;
        }
        if (Semi == std::string::npos)
            break;
        Pos = Semi + 1;
    }
    return false;
}

}  // namespace

// Keeps the parts in the order sent, with repeated names. Another content type or a missing
// boundary gives an empty list, and a body that breaks off gives the parts completed before the
// break.
std::vector<TRecordedPart> ParseMultipart(const std::string& AContentType, const std::string& ABody)
{
    std::vector<TRecordedPart> Parts;
    std::string Boundary;
    if (Lower(AContentType).rfind("multipart/form-data", 0) != 0 || !HeaderParam(AContentType, "boundary", Boundary))
        return Parts;
    const std::string Delim = "--" + Boundary;
    size_t Pos = ABody.find(Delim);
    while (Pos != std::string::npos) {
        Pos += Delim.size();
        if (ABody.compare(Pos, 2, "--") == 0)
            break;  // closing delimiter
        if (ABody.compare(Pos, 2, "\r\n") != 0)
            break;
        Pos += 2;
        const size_t HeadEnd = ABody.find("\r\n\r\n", Pos);
        if (HeadEnd == std::string::npos)
            break;
        // The line break before the delimiter belongs to the delimiter, not to the data, so it is
        // part of the search.
        const size_t Next = ABody.find("\r\n" + Delim, HeadEnd + 4);
        if (Next == std::string::npos)
            break;
        TRecordedPart P;
        std::string Head = ABody.substr(Pos, HeadEnd - Pos);
        size_t L = 0;
        while (L <= Head.size()) {
            size_t E = Head.find("\r\n", L);
            std::string Line = Head.substr(L, E == std::string::npos ? std::string::npos : E - L);
            const size_t Colon = Line.find(':');
            if (Colon != std::string::npos) {
                std::string Name = Lower(Line.substr(0, Colon));
                std::string Value = Line.substr(Colon + 1);
                while (!Value.empty() && Value.front() == ' ')
                    Value.erase(0, 1);
                if (Name == "content-disposition") {
                    HeaderParam(Value, "name", P.Name);
                    // Kept apart from the name itself, so that filename="" can be told from no
                    // filename at all.
                    P.HasFileName = HeaderParam(Value, "filename", P.FileName);
                } else if (Name == "content-type") {
                    P.ContentType = Value;
                }
            }
            if (E == std::string::npos)
                break;
            L = E + 2;
        }
        // With HeadEnd at 50 and Next at 60 the data is the 6 bytes from 54 on. An empty part has
        // Next at HeadEnd + 4 and gives length 0.
        P.Data = ABody.substr(HeadEnd + 4, Next - HeadEnd - 4);
        Parts.push_back(std::move(P));
        // Skips the line break, so Pos is on the delimiter again, as at the start of the loop.
        Pos = Next + 2;
    }
    return Parts;
}

// Names were lowered when recorded, so the lookup ignores case. A missing header and an empty one
// both give an empty string; HasHeader tells them apart.
std::string TRecordedRequest::Header(const std::string& AName) const
{
    auto It = Headers.find(Lower(AName));
    return It == Headers.end() ? std::string() : It->second;
}

bool TRecordedRequest::HasHeader(const std::string& AName) const { return Headers.count(Lower(AName)) > 0; }

std::vector<std::string> TRecordedRequest::FieldNames() const
{
    std::vector<std::string> R;
    for (const auto& P : Parts)
        R.push_back(P.Name);
    return R;
}

// The first part of that name, or null. The pointer leads into Parts, so it must not outlive this
// request.
const TRecordedPart* TRecordedRequest::Part(const std::string& AName) const
{
    for (const auto& P : Parts)
        if (P.Name == AName)
            return &P;
    return nullptr;
}

// Empty for a missing part too, and for every name when bodies are not kept, since then no parts
// are parsed.
std::string TRecordedRequest::Field(const std::string& AName) const
{
    const TRecordedPart* P = Part(AName);
    return P ? P->Data : std::string();
}

struct TFakeService::TImpl {
    struct TRule {
        std::string Method, Path, Query;
        TFakeAnswer Answer;
    };
    std::unique_ptr<httplib::SSLServer> Server;
    std::thread Thread;
    // Atomic because the serving threads read it without taking the lock.
    std::atomic<bool> Stopping{false};
    // Guards Rules, Handler and Requests.
    mutable std::mutex Lock;
    std::vector<TRule> Rules;
    std::function<TFakeAnswer(const TRecordedRequest&)> Handler;
    std::vector<TRecordedRequest> Requests;
    TFakeService* Owner = nullptr;

    // A handler, once set, replaces the rules completely. Otherwise the newest matching rule wins,
    // so a test can override an answer by adding another. A rule's query needs only to occur
    // within the request's query, and an empty one matches any.
    TFakeAnswer Find(const TRecordedRequest& R)
    {
        std::function<TFakeAnswer(const TRecordedRequest&)> Hd;
        {
            std::lock_guard<std::mutex> G(Lock);
            Hd = Handler;
            if (!Hd) {
                for (auto It = Rules.rbegin(); It != Rules.rend(); ++It)
                    if (It->Method == R.Method && It->Path == R.Path &&
                        (It->Query.empty() || R.Query.find(It->Query) != std::string::npos))
                        return It->Answer;
                TFakeAnswer A;
                A.Status = 404;
                A.Body = "<html><body>Not found</body></html>";
                return A;
            }
        }
        // Called on a copy and after the lock is released, so the handler may itself call Requests
        // or On; under the lock that would deadlock.
        return Hd(R);
    }

    void Serve(const httplib::Request& Req, httplib::Response& Res, const std::string& ABody, size_t ASize)
    {
        TRecordedRequest R;
        R.Method = Req.method;
        const size_t Q = Req.target.find('?');
        R.Path = Q == std::string::npos ? Req.target : Req.target.substr(0, Q);
        R.Query = Q == std::string::npos ? std::string() : Req.target.substr(Q + 1);
        // A header sent more than once keeps only its last value here.
        for (const auto& H : Req.headers)
            R.Headers[Lower(H.first)] = H.second;
        // Undoes the renaming of the pre-routing hook, so tests see the content type the client
        // really sent.
        if (R.Headers.count("x-original-content-type")) {
            R.Headers["content-type"] = R.Headers["x-original-content-type"];
            R.Headers.erase("x-original-content-type");
        }
        // The true size is recorded even when the body itself is not kept.
        R.BodySize = ASize;
        if (Owner->FKeepBodies) {
            R.Body = ABody;
            R.Parts = ParseMultipart(R.Header("content-type"), ABody);
        }
        {
            // Recorded before the answer is chosen, so a handler finds the current request in
            // Requests, and requests refused with 401 are counted too.
            std::lock_guard<std::mutex> G(Lock);
            Requests.push_back(R);
        }
        const TFakeAnswer A = Find(R);
        if (!A.RequireAuthorization.empty() && R.Header("authorization") != A.RequireAuthorization) {
            Res.status = 401;
            Res.set_header("WWW-Authenticate", "Basic realm=\"Pixaroon\"");
            Res.set_content("<html>401</html>", "text/html");
            return;
        }
        // Sleeps in slices of 10 ms so that a stopping service need not wait out a long stall. A
        // StallMs of 25 takes three slices, about 30 ms.
        for (int Waited = 0; Waited < A.StallMs && !Stopping; Waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Res.status = A.Status;
        for (const auto& H : A.Headers)
            Res.set_header(H.first.c_str(), H.second);
        // Announces 100000 bytes and then fails on the first call for data, so the client gets the
        // headers and a connection that breaks before the body.
        if (A.Drop) {
            Res.set_content_provider(
                size_t(100000), A.ContentType.c_str(),
                [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        Res.set_content(A.Body, A.ContentType.c_str());
    }
};

TFakeService::TFakeService() : FImpl(std::make_unique<TImpl>())
{
    FImpl->Owner = this;
    TTestPKI& P = TTestPKI::Get();
    FImpl->Server = std::make_unique<httplib::SSLServer>(P.Cert, P.Key);
    if (!FImpl->Server->is_valid())
        throw std::runtime_error("fake service: TLS setup failed");
    auto& S = *FImpl->Server;
    S.set_keep_alive_max_count(1000);
    S.set_read_timeout(10, 0);
    S.set_write_timeout(10, 0);
    // Reads the body piece by piece and counts it, storing it only when wanted, so large uploads
    // need not be held in memory.
    auto WithBody = [this](const httplib::Request& Req, httplib::Response& Res, const httplib::ContentReader& Reader) {
        std::string Body;
        size_t Size = 0;
        const bool Keep = FKeepBodies;
        Reader([&](const char* D, size_t N) {
            if (Keep)
                Body.append(D, N);
            Size += N;
            return true;
        });
        FImpl->Serve(Req, Res, Body, Size);
    };
    // The library would parse multipart bodies itself and lose their order: hide the type
    // from it and parse the raw body here.
    S.set_pre_routing_handler([](const httplib::Request& Req, httplib::Response&) {
        auto& R = const_cast<httplib::Request&>(Req);
        auto It = R.headers.find("Content-Type");
        if (It != R.headers.end() && Lower(It->second).rfind("multipart/", 0) == 0) {
            // A copy, because the erase below destroys the entry it comes from.
            const std::string V = It->second;
            R.headers.erase(It);
            R.headers.emplace("Content-Type", "application/octet-stream");
            R.headers.emplace("X-Original-Content-Type", V);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    S.Get(".*", [this](const httplib::Request& Req, httplib::Response& Res) { FImpl->Serve(Req, Res, Req.body, Req.body.size()); });
    S.Post(".*", WithBody);
    S.Put(".*", WithBody);
    // The system picks a free port, so several services can run side by side. The port is known
    // before the thread starts, and Host and BaseURL depend on it.
    FPort = S.bind_to_any_port("127.0.0.1");
    if (FPort <= 0)
        throw std::runtime_error("fake service: cannot bind");
    FImpl->Thread = std::thread([this] { FImpl->Server->listen_after_bind(); });
    // Waits up to 500 * 2 ms, about a second, for the server loop to start.
    for (int i = 0; i < 500 && !FImpl->Server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TFakeService::~TFakeService()
{
    // Set first, so that stalled answers end early and the join below is not held up by them.
    FImpl->Stopping = true;
    FImpl->Server->stop();
    if (FImpl->Thread.joinable())
        FImpl->Thread.join();
}

QString TFakeService::Host() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }
QString TFakeService::BaseURL() const { return QStringLiteral("https://127.0.0.1:%1").arg(FPort); }
// Static, so a test can hand the CA file to its client before any service exists; the first call
// makes the certificates.
QString TFakeService::CABundle() { return TTestPKI::Get().CAFile; }

void TFakeService::On(const std::string& AMethod, const std::string& APath, const TFakeAnswer& AAnswer,
                      const std::string& AQuery)
{
    std::lock_guard<std::mutex> G(FImpl->Lock);
    FImpl->Rules.push_back({AMethod, APath, AQuery, AAnswer});
}

void TFakeService::SetHandler(std::function<TFakeAnswer(const TRecordedRequest&)> AHandler)
{
    std::lock_guard<std::mutex> G(FImpl->Lock);
    FImpl->Handler = std::move(AHandler);
}

// Returns a copy, which stays valid while further requests arrive.
std::vector<TRecordedRequest> TFakeService::Requests() const
{
    std::lock_guard<std::mutex> G(FImpl->Lock);
    return FImpl->Requests;
}

size_t TFakeService::Count() const
{
    std::lock_guard<std::mutex> G(FImpl->Lock);
    return FImpl->Requests.size();
}

// Drops the records, the rules and the handler in one step under the lock. The server keeps
// running on the same port, and until new rules are set it answers 404.
void TFakeService::Clear()
{
    std::lock_guard<std::mutex> G(FImpl->Lock);
    FImpl->Requests.clear();
    FImpl->Rules.clear();
    FImpl->Handler = nullptr;
}
