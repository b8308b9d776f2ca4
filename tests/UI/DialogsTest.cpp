/*
 * Tests the message, confirm and file dialogs at several depths, from the free routines down to
 * the laid-out lines of text. The routine tests swap the dialog service for a TDialogRecorder
 * through TRecorderScope, so they open no window and compare what was passed on. The form tests
 * take a real box from a Prepare function or CreateForm, then press its buttons or measure its
 * labels. Where a call blocks in its own event loop, timers set beforehand act as the user and
 * also end the wait if the expected answer fails to come. The file dialog tests work on Qt's own
 * widgets, two of them with folders made under a TTempHome.
 */
#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.Dialogs.h"
#include "Pixaroon.UI.MessageForm.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLayout>
#include <QPushButton>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTextLayout>

#include <algorithm>
#include <QTreeView>

namespace {

// Records the boxes instead of showing them.
struct TDialogRecorder : IPXNDialogService {
    QStringList Texts;
    QList<QWidget*> Owners;
    // Confirm records no placement, so an index here matches the one in Texts only as long as
    // message boxes alone have been recorded.
    QList<TDlgPlacement> Placements;
    bool Answer = true;
    void MessageBox(const QString& AText, QWidget* AOwner, TDlgPlacement APlacement) override
    {
        Texts << AText;
        Owners << AOwner;
        Placements << APlacement;
    }
    // Text and captions are joined, as in "Delete?|Yes|No", so one comparison covers all three and
    // their order.
    bool Confirm(const QString& AText, const QString& AOk, const QString& ACancel, QWidget* AOwner) override
    {
        Texts << AText + QLatin1Char('|') + AOk + QLatin1Char('|') + ACancel;
        Owners << AOwner;
        return Answer;
    }
};

// Installs the recorder for the life of the scope and then puts the former service back. The
// service is reached through a plain pointer to a member of this object, so it must not stay
// installed once the scope ends.
struct TRecorderScope {
    TDialogRecorder Recorder;
    IPXNDialogService* Old;
    TRecorderScope() { Old = SetDialogService(&Recorder); }
    ~TRecorderScope() { SetDialogService(Old); }
};

} // namespace

TEST(DialogRoutines, RoutinesReachTheService)
{
    TRecorderScope s;
    QWidget owner;
    ShowMessageBox(QStringLiteral("plain"));
    ShowMessageBox(QStringLiteral("owned"), &owner);
    ShowMessageBoxFmt(QStringLiteral("%d files in %s"), {3, QStringLiteral("Pics")});
    ShowMessageBoxFmt(QStringLiteral("%d files"), {QStringLiteral("three")}, &owner); // mismatch: as it is
    ShowPlainMessageBox(QStringLiteral("stored"));
    // Comparing whole lists also checks the order and that no call produced a second box. The
    // fourth entry is the raw format, because a text cannot fill %d.
    EXPECT_EQ(s.Recorder.Texts, QStringList({"plain", "owned", "3 files in Pics", "%d files", "stored"}));
    EXPECT_EQ(s.Recorder.Owners[1], &owner);
    EXPECT_EQ(s.Recorder.Owners[3], &owner);
    EXPECT_EQ(s.Recorder.Placements[4], TDlgPlacement::Stored);
    EXPECT_TRUE(ShowConfirm(QStringLiteral("Delete?"), QStringLiteral("Yes"), QStringLiteral("No"), nullptr));
    s.Recorder.Answer = false;
    EXPECT_FALSE(ShowConfirm(QStringLiteral("Delete?"), QStringLiteral("Yes"), QStringLiteral("No"), &owner));
    EXPECT_EQ(s.Recorder.Texts.last(), QStringLiteral("Delete?|Yes|No"));
}

TEST(DialogRoutines, Centring)
{
    // The offset is half the difference in size, added to the area's origin. For the second
    // display (1280 - 415) / 2 is 432.5, cut to 432, and the x becomes 1920 + 432. For the last
    // case (101 - 400) / 2 is -149.5, which becomes -149 and not -150.
    struct { QRect Area; QSize Box; QPoint Want; } cases[] = {
        {{0, 0, 1000, 800}, {400, 220}, {300, 290}},
        {{1920, 0, 1280, 1024}, {415, 200}, {1920 + 432, 412}},  // a second display
        {{0, 0, 100, 100}, {151, 151}, {-25, -25}},               // larger: halves toward zero
        {{10, 10, 101, 101}, {400, 220}, {10 - 149, 10 - 59}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenterBoxIn(c.Area, c.Box), c.Want);
}

TEST(DialogForms, PreparedBoxes)
{
    QWidget owner;
    owner.setGeometry(100, 100, 800, 600);
    TMessageForm* m = PrepareMessageBox(QStringLiteral("Saved"), &owner, TDlgPlacement::Centred);
    EXPECT_EQ(m->size(), QSize(400, 220));
    // Centred over the owner: (800 - 400) / 2 = 200 and (600 - 220) / 2 = 190, added to its corner
    // at 100, 100.
    EXPECT_EQ(m->frameGeometry().topLeft(), QPoint(100 + 200, 100 + 190));
    EXPECT_EQ(m->lblMessage->text(), QStringLiteral("Saved"));
    EXPECT_EQ(m->btnOk->text(), QString::fromUtf8("ОК"));
    // The box frees itself once closed, so m must not be used after the key press; the QPointer
    // tells when it has gone.
    QPointer<TMessageForm> mp(m);
    m->show();
    QTest::keyClick(m->btnOk, Qt::Key_Return);                        // Enter presses OK, which closes it
    EXPECT_TRUE(WaitUntil([&] { return mp.isNull(); }, 2000));

    TConfirmForm* one = PrepareConfirm(QStringLiteral("One line"), QStringLiteral("Go"), QStringLiteral("Stop"), nullptr);
    // Its designed size, unless one line of its font needs a few points more.
    EXPECT_EQ(one->size(), QSize(415, std::max(200, one->minimumHeight())));
    EXPECT_EQ(one->btnOk->text(), QStringLiteral("Go"));
    EXPECT_EQ(one->btnCancel->text(), QStringLiteral("Stop"));
    TConfirmForm* lf = PrepareConfirm(QStringLiteral("Two\nlines"), QStringLiteral("Go"), QStringLiteral("Stop"), nullptr);
    // The box is not shown here, so its layout has to be run by hand before the label's size means
    // anything.
    lf->layout()->activate();
    EXPECT_LE(lf->lblMessage->heightForWidth(lf->lblMessage->width()), lf->lblMessage->height()); // both lines fit
    TConfirmForm* crlf = PrepareConfirm(QStringLiteral("Two\r\nlines"), QStringLiteral("Go"), QStringLiteral("Stop"), nullptr);
    crlf->layout()->activate();
    // The second line must add at least one line height of the label's font, which shows that
    // "\r\n" is treated as a line break.
    EXPECT_GE(crlf->height(), one->height() + QFontMetrics(crlf->lblMessage->font()).height());
    EXPECT_LE(crlf->lblMessage->heightForWidth(crlf->lblMessage->width()), crlf->lblMessage->height());
    EXPECT_EQ(crlf->y(), one->y());                                   // grows downward from its place
    // The boxes are not run modally, so each answer is read from the form itself right after the
    // click. They are still alive then and are deleted by hand.
    for (TConfirmForm* f : {one, lf, crlf}) {
        f->btnOk->click();
        EXPECT_EQ(f->GetModalResult(), mrYes);
        f->btnCancel->click();
        EXPECT_EQ(f->GetModalResult(), mrNo);
        delete f;
    }
}

TEST(DialogForms, BigImageQuestionAnswers)
{
    // Another window of the program, which must take input again once the box has gone.
    struct TCounting : QWidget {
        int Presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++Presses; }
    } other;
    other.setGeometry(0, 0, 100, 100);
    other.show();
    // A null name stands for the Escape key, which must give the same result as btnCancel.
    struct { const char* Button; int Want; } cases[] = {{"btnOk", 6}, {"btnNo", 7}, {"btnCancel", 2}, {nullptr, 2}};
    for (const auto& c : cases) {
        QPointer<TConfirmBigImageForm> f = CreateForm<TConfirmBigImageForm>();
        EXPECT_EQ(f->size(), QSize(405, 228));
        // The lambda runs inside ShowModal below, while c is still in scope, so holding it by
        // reference is sound. The form is held as a QPointer and also serves as the timer's
        // context, which drops the call if the form goes first.
        QTimer::singleShot(0, f, [f, &c] {
            if (c.Button)
                f->findChild<TBitBtn*>(QString::fromLatin1(c.Button))->click();
            else
                QTest::keyClick(f.data(), Qt::Key_Escape);
        });
        QTimer::singleShot(3000, f, [f] { f->SetModalResult(99); }); // bounds the wait
        EXPECT_EQ(f->ShowModal(), c.Want) << (c.Button ? c.Button : "Escape");
        EXPECT_TRUE(WaitUntil([&] { return f.isNull(); }, 2000));
        // Through the window system, where a window still blocked by a modal one drops it.
        const int before = other.Presses;
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        // Checked after each answer, so a block left behind by one way of closing shows in the
        // round that caused it.
        EXPECT_EQ(other.Presses, before + 1) << "the other window no longer takes a click";
    }
}

TEST(DialogForms, MessageBoxesFitTheirText)
{
    const QString longPath = QStringLiteral("/home/someone/Pictures/Screenshots/2026/a-rather-long-folder-name/and-a-long-file-name-too.png");
    // The texts go from one short word to hard cases: a blank line made with CRLF, long paths
    // inside and outside quotes, and 300 letters with no natural place to break.
    const QString texts[] = {
        QStringLiteral("Saved"),
        QStringLiteral("The picture could not be saved: Cannot create file \"/proc/shot.png\": No such file or directory"),
        QStringLiteral("Connection error\r\n\r\nCould not resolve host: ftp.example.invalid (a rather long reason from the transfer library)"),
        QStringLiteral("Cannot write ") + longPath,
        QStringLiteral("The file \"") + longPath + QStringLiteral("\" cannot be opened as a picture."),
        QString(300, QLatin1Char('x')),
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QPointer<TMessageForm> m = PrepareMessageBox(text, nullptr, TDlgPlacement::Centred);
        m->show();
        QCoreApplication::processEvents();
        // The box may grow for its text but not shrink below 400 x 220, the size that the short
        // "Saved" gets in PreparedBoxes.
        EXPECT_GE(m->width(), 400);
        EXPECT_GE(m->height(), 220);
        EXPECT_TRUE(screen.contains(m->geometry())) << m->geometry().width() << "x" << m->geometry().height();
        // The whole text fits its label, and its first line stays clear of the title bar.
        EXPECT_LE(m->lblMessage->heightForWidth(m->lblMessage->width()), m->lblMessage->height());
        EXPECT_GE(m->lblMessage->mapTo(m, QPoint(0, 0)).y(), m->pnlTop->mapTo(m, QPoint(0, m->pnlTop->height())).y());
        // Ctrl+C copies it whole, as given.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(m.data(), Qt::Key_C, Qt::ControlModifier);
        // Compared with the text as it was passed in, so neither changed line ends nor characters
        // added for wrapping may reach the clipboard.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
        m->close();
    }
}

TEST(DialogForms, AWrappedLineNeverEndsWithTheOpeningOfAPath)
{
    const QString texts[] = {
        QStringLiteral("The file \"/home/someone/Pictures/a-rather-long-folder-name/and-a-long-file-name-too.png\" cannot be opened as a picture."),
        QStringLiteral("The file \"/0123456789012345678901234567890123456789/shot.png\" cannot be opened as a picture."),
        QStringLiteral("Cannot create file \"/tmp/Pixaroon_261218021000_0a1b2c3d_a_rather_long_name.png\": Permission denied"),
        QStringLiteral("The picture was kept in (/home/someone/.local/share/Pixaroon/Unsent/Pixaroon_261218021000.png)"),
    };
    // This box is made only to learn the label's font, since the places where lines break depend
    // on it.
    QPointer<TMessageForm> box = PrepareMessageBox(QString(), nullptr, TDlgPlacement::Centred);
    const QFont font = box->lblMessage->font();
    delete box.data();
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString shown = BreakableText(text);
        // Bad lines are gathered over all 201 widths and reported once per text, with their count
        // and the first of them.
        QStringList bad;
        // Every width the box may give its label, as the label lays out its lines.
        for (int width = 100; width <= 700; width += 3) {
            // Laying the text out directly gives the line breaks for each width without resizing a
            // window.
            QTextLayout layout(shown, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            QStringList lines;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width must be set before the line's length is read, because it decides where
                // the line ends.
                line.setLineWidth(width);
                // The zero-width space and the word joiner are invisible but are not white space
                // to trimmed(), so they are taken out first.
                lines << shown.mid(line.textStart(), line.textLength()).remove(QChar(0x200B)).remove(QChar(0x2060)).trimmed();
            }
            layout.endLayout();
            for (const QString& line : lines) {
                // The line's last word holds a letter or a digit: no lone quote, bracket or root.
                const QString last = line.section(QLatin1Char(' '), -1);
                // A line ending in "The file \"" has a lone quote as its last word and is
                // recorded, while one ending in "\"/home" passes. An empty line is recorded too,
                // since none_of holds for an empty range.
                if (std::none_of(last.begin(), last.end(), [](QChar c) { return c.isLetterOrNumber(); }))
                    bad << QStringLiteral("%1 px: %2").arg(width).arg(line);
            }
        }
        EXPECT_TRUE(bad.isEmpty()) << bad.size() << " lines, the first at " << bad.value(0).toStdString();
    }
}

TEST(FileDialogs, AnOpenDialogAskedForAgainWhileItShowsIsNotOpenedTwice)
{
    // Counts the visible file dialogs among the top-level windows; each test of one adds 0 or 1.
    auto shown = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<QFileDialog*>(w) && w->isVisible();
        return n;
    };
    // Rejecting a dialog ends its event loop, so the AskOpenFileName call waiting on it returns an
    // empty name.
    auto rejectAll = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                d->reject();
    };
    // The starting values tell "did not happen" from a real result: "unset" means that the second
    // call never returned, and -1 that the count was never taken.
    QString second = QStringLiteral("unset");
    int during = -1;
    // The timers of this test end with it: one left running would answer a later test's dialog.
    QObject timers;
    // Runs inside the event loop of the first AskOpenFileName, which is started further down and
    // blocks there. The inner timer is set before the second call, because that call would block
    // as well if it opened a dialog.
    QTimer::singleShot(300, &timers, [&] {
        // The open-file hot key again, while the first dialog waits for the user.
        QTimer::singleShot(300, &timers, [&] {
            during = shown();
            rejectAll();
            // A second sweep closes a dialog that was not yet visible during the first.
            QTimer::singleShot(100, &timers, rejectAll);
        });
        second = AskOpenFileName(nullptr, QString(), TFileKind::Picture);
    });
    QTimer::singleShot(5000, &timers, rejectAll); // bounds the wait
    EXPECT_TRUE(AskOpenFileName(nullptr, QString(), TFileKind::Picture).isEmpty());
    EXPECT_TRUE(second.isEmpty());
    EXPECT_EQ(during, 1) << "a second dialog opened over the first";
}

TEST(FileDialogs, FirstFolderAndQtsOwnTextsInTheInterfaceLanguage)
{
    TTempHome home;
    const QString pictures = home.Path() + QStringLiteral("/Pictures"), videos = home.Path() + QStringLiteral("/Videos");
    QDir().mkpath(pictures);
    QDir().mkpath(videos);
    const QString kept = home.Path() + QStringLiteral("/kept");
    QDir().mkpath(kept);
    const struct {
        QString Remembered;
        TFileKind Kind;
        QString Want;
    } cases[] = {
        {QString(), TFileKind::Picture, pictures},
        {QString(), TFileKind::Video, videos},
        {QString(), TFileKind::Other, home.Path()},
        {kept, TFileKind::Video, kept},
        {home.Path() + QStringLiteral("/gone"), TFileKind::Picture, pictures},
        {QStringLiteral("relative/folder"), TFileKind::Picture, pictures}, // never against the working folder
    };
    // Both sides are compared as QDir, so a trailing slash makes no difference. A remembered
    // folder counts only if it is absolute and exists; "gone" was never created, so the folder for
    // the kind is used.
    for (const auto& c : cases)
        EXPECT_EQ(QDir(FirstDialogFolder(c.Remembered, c.Kind)), QDir(c.Want)) << c.Remembered.toStdString();

    // Qt's own dialog speaks the interface's language.
    FollowQtTranslations(1049);
    {
        // The block destroys this dialog before the language is switched back.
        QFileDialog d(nullptr, QString(), FirstDialogFolder(QString(), TFileKind::Picture));
        // The system's native dialog has no Qt child widgets, so the button box could not be found
        // in it.
        d.setOption(QFileDialog::DontUseNativeDialog);
        PrepareFileDialog(d);
        EXPECT_EQ(QDir(d.directory()), QDir(pictures));
        auto* box = d.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QString::fromUtf8("Отмена"));
        EXPECT_GE(d.width(), 700);
    }
    // Later tests in the same process would otherwise keep the Russian texts.
    FollowQtTranslations(1033);
    QDialogButtonBox english(QDialogButtonBox::Cancel);
    EXPECT_EQ(english.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancel"));
}

TEST(FileDialogs, TheSaveDialogsListShowsWholeDatesAndLeavesNoWidthUnused)
{
    TTempHome home;
    const QString folder = home.Path() + QStringLiteral("/shots");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/a-screenshot-with-a-name.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // A date whose every field has two digits or more.
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 59)), QFileDevice::FileModificationTime));
    file.close();

    QFileDialog d(nullptr, QString(), folder);
    d.setOption(QFileDialog::DontUseNativeDialog);
    PrepareFileDialog(d);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setViewMode(QFileDialog::Detail);
    d.show();
    auto* list = d.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(list);
    // Qt's file system model reads folders in the background, so rows and their details turn up
    // some time after the dialog shows.
    ASSERT_TRUE(WaitUntil([&] { return list->model()->rowCount(list->rootIndex()) == 1; }, 5000));
    // Column 3 of that model is the modification date, after name, size and type.
    const QModelIndex date = list->model()->index(0, 3, list->rootIndex());
    ASSERT_TRUE(WaitUntil([&] { return !date.data().toString().isEmpty(); }, 5000));
    QHeaderView* header = list->header();
    // QTreeView makes sizeHintForColumn protected, but it is public in the base class, so the call
    // goes through that.
    const auto needed = [&] { return static_cast<QAbstractItemView*>(list)->sizeHintForColumn(3); };
    // Both limits are worked out again on each poll, since the needed width and the viewport can
    // change while the dialog settles.
    const auto settled = [&] { return header->sectionSize(3) >= needed() && header->length() >= list->viewport()->width(); };
    EXPECT_TRUE(WaitUntil(settled, 3000))
        << date.data().toString().toStdString() << ": date column " << header->sectionSize(3) << " of "
        << needed() << " needed; columns " << header->length() << " of "
        << list->viewport()->width();
    EXPECT_GE(header->sectionSize(0), header->sectionSize(3)) << "the name keeps the most room";
}
