#pragma once
// The undo history of the image editor: one step per undoable change, a linear list of steps
// with a position, and the video editor's steps grouped by frame visit. Objects are shared, so
// a step simply keeps the objects it took out of the list alive for as long as it exists.

#include <QImage>
#include <QSize>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QTemporaryFile;
class TGraphicObj;
using TGraphicObjPtr = std::shared_ptr<TGraphicObj>;
using TGraphicObjectList = std::vector<TGraphicObjPtr>;

enum class THistoryAction { haObjectAdd, haObjectDel, haObjectSnapshot, haFullSnapshot };

// A picture held by a step. Pictures stay in memory while all of them together fit a budget;
// beyond it large ones wait in a temporary file, so a long history of crops of a big picture
// does not fill the memory. A picture that cannot be written stays in memory.
class THistoryPicture {
public:
    explicit THistoryPicture(const QImage& AImage);
    ~THistoryPicture();
    THistoryPicture(const THistoryPicture&) = delete;
    THistoryPicture& operator=(const THistoryPicture&) = delete;

    QImage Image() const;
    QSize Size() const { return FSize; }
    bool InFile() const { return FFile != nullptr; }
    // Beyond InMemoryBudget bytes of kept pictures, pictures of at least SpillBytes bytes go
    // to the temporary folder.
    static qsizetype SpillBytes;
    static qsizetype InMemoryBudget;

private:
    QImage FImage;
    std::unique_ptr<QTemporaryFile> FFile;
    QSize FSize;
    QImage::Format FFormat = QImage::Format_Invalid;
    qsizetype FBytesPerLine = 0;
};

class THistoryRec {
public:
    // Delete and object-snapshot steps made from a list take its selected objects only.
    THistoryRec(THistoryAction AAction, const TGraphicObjectList& AObjects, const QImage* ABmp);
    THistoryRec(THistoryAction AAction, const TGraphicObjPtr& AObject);

    THistoryAction Action() const { return FAction; }
    TGraphicObjectList& ObjectsReal() { return FObjectsReal; }
    TGraphicObjectList& Objects() { return FObjects; }
    const THistoryPicture* Bitmap() const { return FBitmap.get(); }
    THistoryRec* RedoSnapshot() const { return FRedoSnapshot.get(); }
    THistoryRec* CreateRedoSnapshot(const TGraphicObjectList& AObjects, const QImage* ABmp);

private:
    void Take(const TGraphicObjPtr& AObject);

    THistoryAction FAction;
    TGraphicObjectList FObjectsReal;
    TGraphicObjectList FObjects;
    std::unique_ptr<THistoryPicture> FBitmap;
    std::unique_ptr<THistoryRec> FRedoSnapshot;
};

class THistory {
public:
    THistoryRec* Add(THistoryAction AAction, const TGraphicObjectList& AObjects, const QImage* ABmp = nullptr);
    THistoryRec* Add(THistoryAction AAction, const TGraphicObjPtr& AObject);
    // Appends a step that already exists (the video editor's per-frame lists share steps).
    void Append(const std::shared_ptr<THistoryRec>& ARec);

    bool CanUndo() const { return FPosition >= 0; }
    bool CanRedo() const { return FPosition + 1 < int(FItems.size()); }
    THistoryRec* Undo();
    THistoryRec* Redo();
    void CutRedoTail();

    int Position() const { return FPosition; }
    void SetPosition(int APosition) { FPosition = APosition; }
    int Count() const { return int(FItems.size()); }
    THistoryRec* Item(int AIndex) const { return FItems[size_t(AIndex)].get(); }
    const std::shared_ptr<THistoryRec>& ItemPtr(int AIndex) const { return FItems[size_t(AIndex)]; }

private:
    THistoryRec* Push(std::shared_ptr<THistoryRec> ARec);

    std::vector<std::shared_ptr<THistoryRec>> FItems;
    int FPosition = -1;
};

// The video editor's history: step k is (frame, the edits made during that visit of the frame).
class THistoryVideo {
public:
    using TEntry = std::pair<int, THistory*>;

    void Add(int AFrame, std::unique_ptr<THistory> AHistory);
    bool CanUndo() const;
    bool CanRedo() const;
    TEntry Undo();
    TEntry Redo();
    void CutRedoTail();
    // Every done edit in force on the frame, oldest first.
    std::unique_ptr<THistory> ForFrame(int AFrame) const;

    int Position() const { return FPosition; }
    int Count() const { return int(FItems.size()); }

private:
    std::map<int, std::pair<int, std::unique_ptr<THistory>>> FItems;
    int FPosition = -1;
};
