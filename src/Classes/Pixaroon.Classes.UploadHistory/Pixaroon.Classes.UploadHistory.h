#pragma once
// The upload history: History/UploadHistory.xml in the product folder, newest first, at most
// 1000 records after an addition, with a picture per record beside the file.

#include "Classes.Base.h"
#include "Pixaroon.Intf.Upload.h"
#include "Utils.PersistObject.h"

#include <vector>

// "yyyy-mm-dd hh:nn" of a date-time and back, exactly as DateTimeToXMLStr and XMLStrToDateTime
// (an empty text reads 0; a text without that form raises EConvertError).
QString HistoryDateTimeToStr(double ADateTime);
double HistoryStrToDateTime(const QString& AText);
// The same for a text in UTF-8.
double HistoryUtf8ToDateTime(const char* AText, qsizetype ASize);

class TUploadHistoryRec;

// Reads the bytes of a history file in the form the program writes straight into new records
// (AutoDestroy off, appended to ARecords, the caller's from then on). False, with nothing added,
// when the text strays from that form: the XML reader then decides what it holds.
bool ReadHistoryRecords(const char* AData, qsizetype ASize, std::vector<TUploadHistoryRec*>& ARecords);

class TUploadHistoryRec : public TInterfacedObjectADC, public IUploadHistoryRec {
public:
    TUploadHistoryRec();
    TUploadHistoryRec(double ADateTime, const QString& AUrl, const QString& ACodeHTML, const QString& AForum,
                      const QString& ABlog, const QString& AIM, const QString& AWiki, const QString& AThumb,
                      const QString& AQRCode, const QString& AOrigName, qint64 ASize);

    QString GetURL() override;
    QString GetCodeHTML() override;
    QString GetCodeForum() override;
    QString GetCodeIM() override;
    QString GetCodeWiki() override;
    QString GetCodeBlog() override;
    double GetDateTime() override;
    QString GetThumb() override;
    QString GetQRCode() override;
    QString GetOrigName() override;
    qint64 GetSize() override;

    void SetURL(const QString& AValue);
    void SetCodeHTML(const QString& AValue);
    void SetCodeForum(const QString& AValue);
    void SetCodeIM(const QString& AValue);
    void SetCodeWiki(const QString& AValue);
    void SetCodeBlog(const QString& AValue);
    void SetDateTime(double AValue);
    // "yyyy-mm-dd hh:nn"; an empty text reads as 0, another text raises EConvertError.
    QString GetDateTimeStr();
    void SetDateTimeStr(const QString& AValue);
    void SetThumb(const QString& AValue);
    void SetQRCode(const QString& AValue);
    void SetOrigName(const QString& AValue);
    void SetSize(qint64 AValue);

    PXN_PERSISTENT

private:
    friend bool ReadHistoryRecords(const char*, qsizetype, std::vector<TUploadHistoryRec*>&);

    QString FURL;
    QString FCodeHTML;
    QString FCodeForum;
    QString FCodeIM;
    QString FCodeWiki;
    QString FCodeBlog;
    double FDateTime = 0;
    QString FThumb;
    QString FQRCode;
    QString FOrigName;
    qint64 FSize = 0;
};

class TUploadHistory : public TInterfacedObjectList<TUploadHistoryRec>, public IUploadHistory {
public:
    static constexpr int MaxRecords = 1000;

    TUploadHistory(bool AOwnsObjects = true, bool AAutoDestroy = true);

    TRef<IUploadHistoryRec> GetItem(int AIndex) override;
    TRef<IUploadHistoryRec> AddNewRec(double ADateTime, const QString& AUrl, const QString& ACodeHTML,
                                      const QString& AForum, const QString& ABlog, const QString& AIM,
                                      const QString& AWiki, const QString& AThumb, const QString& AQRCode,
                                      const QString& AOrigName, qint64 ASize) override;
    TRef<IUploadHistoryRec> AddLink(const QString& AURL, const QString& AThumb, const QString& AQRCode,
                                    const QString& AOrigName, double ADateTime, qint64 ASize) override;
    TRef<IUploadHistoryRec> AddFromResponse(const TRef<IUploadResponse>& AResponse, const QString& AThumb,
                                            const QString& AQRCode, const QString& AOrigName, double ADateTime,
                                            qint64 ASize) override;
    // Reads the file (records appended after those in the list). An unreadable file is moved
    // aside and the history starts empty.
    void Load() override;
    // Raises when Load has not run yet (no file name) or the file cannot be written.
    void Save() override;

    // The same as AddNewRec.
    TRef<IUploadHistoryRec> Insert(double ADateTime, const QString& AUrl, const QString& ACodeHTML,
                                   const QString& AForum, const QString& ABlog, const QString& AIM,
                                   const QString& AWiki, const QString& AThumb, const QString& AQRCode,
                                   const QString& AOrigName, qint64 ASize);
    // Removes one record and its own picture; a bad index does nothing; does not save.
    void Delete(int AIndex);

    QString GetFileName();
    // The history folder (product folder + "History/").
    static QString HistoryFolder();
    // True for the shared pictures of the kinds (_Arch.png, _Text.png, ...), which records share.
    static bool IsKindIcon(const QString& AThumb);

    PXN_PERSISTENT

private:
    void RemoveRec(int AIndex);
    QString FFileName;
};
