#pragma once
// The publishing window for files and folders: the chosen paths with their sizes (more by drag
// and drop, each removable), published as one zip archive, as a gallery or, for one entry, as
// the file itself. At most one such window exists (UploadFilesForm).

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.CustomEditForm.h"

class QLabel;
class QListWidget;
class QRadioButton;

class TUploadFilesForm : public TCustomEditForm, public IUploadFilesForm {
    Q_OBJECT
public:
    explicit TUploadFilesForm(QWidget* AOwner = nullptr);

    QLabel* lblCaption;
    QWidget* loPublishAs;
    QLabel* lblPublishAs;
    QRadioButton* rbZipArchive;
    QRadioButton* rbLinksGroup;
    QWidget* loFiles;
    QListWidget* lbFiles;
    QLabel* dtFiles;

    // IUploadFilesForm; paths separated by carriage returns.
    QWidget* GetWidget() override { return this; }
    void SetFiles(const QString& AFiles) override;
    void AddFiles(const QString& AFiles) override;
    // The listed paths, each followed by a line break.
    QString GetFiles() const;
    QStringList FileList() const;
    // The size text shown beside a path ("" while a folder is still being measured).
    QString SizeText(int ARow) const;

    void AfterConstruction() override;
    void Localize() override;
    void cmbFolderChange() override;
    void cmbFolderChangeTracking() override;
    void cmbServerChange() override;
    void LoadSettings() override;
    bool Send() override;
    void UpdatePublishAs();
    void FitChoices();
    // Removes the entry in ARow (the delete mark's click).
    void DeleteEntry(int ARow);
    qreal GetPosX() const { return FPosX; }

    // Where the delete mark of an item stands (item coordinates).
    static QRect DeleteMarkRect(const QRect& AItem);

protected:
    void PanelsResized() override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void PlaceFiles(int AWidth);
    void PlacePublishAs();
    void MeasureFolder(const QString& APath);
    bool HasFolder() const;

    qreal FPosX = 80;
};
