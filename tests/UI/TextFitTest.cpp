// Every text of every window and settings page fits its control in each shipped language, and no
// two texts lie over each other. A text control gets the room its font needs (wrapped where the
// control wraps), inside every widget that holds it (a scroll area's viewport excepted: its
// content scrolls).
#include "AppContextFixture.h"
#include "Pixaroon.Classes.UploadHistory.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.ConfigForm.h"
#include "Pixaroon.UI.ConfigProfile.h"
#include "Pixaroon.UI.DropBoxForm.h"
#include "Pixaroon.UI.EditFileListForm.h"
#include "Pixaroon.UI.EditImageForm.h"
#include "Pixaroon.UI.EditTextForm.h"
#include "Pixaroon.UI.LinksForm.h"
#include "Pixaroon.UI.MenuForm.h"
#include "Pixaroon.UI.MessageForm.h"
#include "Pixaroon.UI.NoticeForm.h"
#include "Pixaroon.UI.RecordVideoForm.h"
#include "Pixaroon.UI.TutorialForm.h"
#include "ShellFakes.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>

#include <functional>

namespace {

// Gives the text as it is drawn, for measuring. A doubled ampersand is parked as character 1 while
// the single ones are removed, then comes back as one: "Save && &Exit" becomes "Save & Exit".
QString Plain(QString AText)
{
    // A lone ampersand marks the mnemonic and takes no room.
    AText.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    AText.remove(QLatin1Char('&'));
    AText.replace(QChar(1), QLatin1Char('&'));
    return AText;
}

// One text found in a window, kept until all are known so that they can be compared in pairs.
struct TTextArea {
    QWidget* Control;
    QString Text;
    QRect Rect;    // in the window's coordinates
    QRect Visible; // the part of the window its holders leave visible
};

// The room the text of AWidget needs, placed in the control as it is aligned; empty for a widget
// that shows no text.
std::optional<std::pair<QString, QRect>> NeededText(QWidget* AWidget)
{
    const QRect r = AWidget->rect();
    QString text;
    if (auto* l = qobject_cast<QLabel*>(AWidget)) {
        // A label that shows a picture has no text to fit.
        if (!l->pixmap().isNull())
            return std::nullopt;
        text = l->text();
    } else if (auto* t = qobject_cast<QToolButton*>(AWidget)) {
        // A button that follows the style and has an icon is taken to show the icon alone, so its
        // text is not measured. Tool buttons are asked about before QAbstractButton, which they
        // derive from and would match too.
        if (t->toolButtonStyle() == Qt::ToolButtonIconOnly ||
            (t->toolButtonStyle() == Qt::ToolButtonFollowStyle && !t->icon().isNull()))
            return std::nullopt;
        text = t->text();
    } else if (auto* b = qobject_cast<QAbstractButton*>(AWidget)) {
        text = b->text();
    } else {
        return std::nullopt;
    }
    if (text.trimmed().isEmpty())
        return std::nullopt;
    if (AWidget->hasHeightForWidth()) {
        // A wrapping control: its longest word across, all its lines down.
        const QSize need(std::max(r.width(), AWidget->minimumSizeHint().width()), AWidget->heightForWidth(r.width()));
        return std::make_pair(text, QRect(QPoint(0, 0), need));
    }
    // The rectangle has the size the text wants, not the size it has, so it can reach past the
    // control. Centred, 120 pixels in a control of 100 stick out by 10 on either side.
    if (auto* l = qobject_cast<QLabel*>(AWidget))
        return std::make_pair(text, QStyle::alignedRect(Qt::LeftToRight, l->alignment(), l->sizeHint(), r));
    if (qobject_cast<QCheckBox*>(AWidget) || qobject_cast<QRadioButton*>(AWidget))
        return std::make_pair(text, QStyle::alignedRect(Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter, AWidget->sizeHint(), r));
    if (qobject_cast<QToolButton*>(AWidget))
        return std::make_pair(text, QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, AWidget->sizeHint(), r));
    // Labels and tool buttons have returned by now and other widgets were turned away above, so
    // the cast holds.
    auto* b = static_cast<QAbstractButton*>(AWidget);
    const QFontMetrics fm = b->fontMetrics();
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    // Measured from the font, not from sizeHint. A text of 50 pixels with a 16 pixel icon needs 50
    // + 20 + 4 = 74.
    const QSize need(fm.horizontalAdvance(Plain(text)) + icon + 4, fm.height());
    return std::make_pair(text, QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, need, r));
}

// The part of AWindow that the holders of AWidget let it show.
QRect VisibleRect(QWidget* AWidget, QWidget* AWindow)
{
    QRect clip = AWindow->rect();
    // Climbs from the parent up to the window and cuts the rectangle by each holder. A scroll
    // area's viewport is passed over, but the area itself is the next step up and still cuts.
    for (QWidget* w = AWidget->parentWidget(); w && w != AWindow; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (area && area->viewport() == w)
            continue;
        clip &= QRect(w->mapTo(AWindow, QPoint(0, 0)), w->size());
    }
    return clip;
}

// Every text that does not fit or lies over another, one line each.
QStringList TextFaults(QWidget* AWindow, const QString& AWhere)
{
    std::vector<TTextArea> areas;
    QStringList faults;
    // Each fault is one line: the place, the control's name, the text and what is wrong with it.
    auto fault = [&](QWidget* AControl, const QString& AText, const QString& AWhat) {
        faults << QStringLiteral("%1 | %2 | \"%3\" | %4").arg(AWhere, AControl->objectName(), AText, AWhat);
    };
    for (QWidget* w : AWindow->findChildren<QWidget*>()) {
        // isVisible is false for widgets on pages that are not in front, so a page is examined
        // only while it is the active one.
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
            continue;
        // A tab bar draws several texts in one widget, so each tab is measured by itself with 16
        // pixels of padding: a caption of 60 needs 76. Tabs do not take part in the comparison for
        // overlaps.
        if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                const QSize need(tabs->fontMetrics().horizontalAdvance(Plain(tabs->tabText(i))) + 16, tabs->fontMetrics().height());
                const QSize room = tabs->tabRect(i).size();
                if (need.width() > room.width() || need.height() > room.height())
                    fault(tabs, tabs->tabText(i), QStringLiteral("tab needs %1×%2, has %3×%4")
                                                      .arg(need.width()).arg(need.height()).arg(room.width()).arg(room.height()));
            }
            continue;
        }
        const auto needed = NeededText(w);
        if (!needed)
            continue;
        const auto& [text, rect] = *needed;
        if (rect.width() > w->width() || rect.height() > w->height())
            fault(w, text, QStringLiteral("needs %1×%2, has %3×%4")
                               .arg(rect.width()).arg(rect.height()).arg(w->width()).arg(w->height()));
        const QRect inWindow = rect.translated(w->mapTo(AWindow, QPoint(0, 0)));
        const QRect visible = VisibleRect(w, AWindow);
        // Just the part inside the control is checked against the holders, so a text that is too
        // large for its control is not reported a second time for the same overflow.
        if (!visible.contains(inWindow.intersected(QRect(w->mapTo(AWindow, QPoint(0, 0)), w->size()))))
            fault(w, text, QStringLiteral("cut by a holder: shown in %1,%2 %3×%4 of %5,%6 %7×%8")
                               .arg(visible.x()).arg(visible.y()).arg(visible.width()).arg(visible.height())
                               .arg(inWindow.x()).arg(inWindow.y()).arg(inWindow.width()).arg(inWindow.height()));
        areas.push_back({w, text, inWindow, visible});
    }
    // j starts after i, so each pair is compared once, and the fault is reported under the control
    // found first.
    for (size_t i = 0; i < areas.size(); ++i)
        for (size_t j = i + 1; j < areas.size(); ++j) {
            const TTextArea &a = areas[i], &b = areas[j];
            // A control inside another is meant to lie over it.
            if (a.Control->isAncestorOf(b.Control) || b.Control->isAncestorOf(a.Control))
                continue;
            // Both texts are first cut to what their holders show, so parts that are scrolled or
            // clipped out of sight do not collide. Rectangles that merely touch have nothing in
            // common and pass.
            const QRect common = (a.Rect & a.Visible) & (b.Rect & b.Visible);
            if (common.width() > 0 && common.height() > 0)
                fault(a.Control, a.Text, QStringLiteral("lies over %1 \"%2\"").arg(b.Control->objectName(), b.Text));
        }
    return faults;
}

// Takes every request and does nothing, so the settings window can be shown without claiming keys
// from the desktop. Registering reports success and keys count as mapped.
struct TNoHotKeys : TInterfacedObjectADC, IPXNHotKeysService {
    void InstallHandler() override {}
    void RegisterAll(bool, bool) override {}
    void RegisterFromConfig() override {}
    bool RegisterHotKey(int, int) override { return true; }
    void UnregisterAll() override {}
    void ClearHotKey(int) override {}
    void UnregisterHotKey(int) override {}
    bool IsKeyMapped(int) override { return true; }
    int KeyOfScanCode(quint32) override { return 0; }
};

class TextFit : public TAppContextTest {
protected:
    void SetUp() override
    {
        // The account page asks the service for its banner: nobody answers on this port.
        qputenv("PIXAROON_SERVICE_HOST", "127.0.0.1:9");
        // The service host is already set at this point, so whatever the base fixture starts sees
        // the local address too.
        TAppContextTest::SetUp();
        FEngine->History = TRef<IUploadHistory>(Create<TUploadHistory>().get());
        FEngine->History->Load();
        PXNEngine.set(TRef<IPixaroon>(FEngine.get()));
        Reg().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(FApp.get()));
        Reg().AddPlatformService<IPXNHotKeysService>(TRef<IPXNHotKeysService>(FHotKeys.get()));
        // One fixed, long device name replaces the machine's own list, so the result doesn't
        // depend on the sound hardware.
        TConfigMainPage::AudioInputs = [] { return QStringList{QStringLiteral("Built-in Audio Analog Stereo")}; };
    }
    void TearDown() override
    {
        Reg().RemovePlatformService<IPXNHotKeysService>();
        Reg().RemovePlatformService<IPXNAppService>();
        PXNEngine.clear();
        TAppContextTest::TearDown();
        qunsetenv("PIXAROON_SERVICE_HOST");
    }
    static TPlatformServices& Reg() { return TPlatformServices::Current(); }
    // Shows the window, lets it settle and collects what it shows wrong.
    void Look(QWidget* AWindow, const QString& AWhere)
    {
        AWindow->show();
        // The condition is never true, so this simply lets events run for 30 ms, in which the
        // layout and delayed work can settle.
        WaitUntil([] { return false; }, 30);
        FFaults << TextFaults(AWindow, AWhere);
    }

    TRef<TRecordingEngine> FEngine = Create<TRecordingEngine>();
    TRef<TRecordingAppService> FApp = Create<TRecordingAppService>();
    TRef<TNoHotKeys> FHotKeys = Create<TNoHotKeys>();
    // Gathered over all windows and languages and reported at the end, so one run shows everything
    // that doesn't fit.
    QStringList FFaults;
};

} // namespace

TEST_F(TextFit, EveryWindowAndPageFitsInEachLanguage)
{
    // Indexed by page number, so the names must keep the order of the pages. A new page without a
    // name here would leave a null pointer in the last place.
    const char* pages[cpCount] = {"account", "main", "hot keys", "proxy", "servers"};
    // Functions rather than finished windows, because each language needs a fresh window built
    // after the locale has been set.
    const std::pair<const char*, std::function<QWidget*()>> windows[] = {
        {"menu", [] { return CreateForm<TMenuForm>(); }},
        {"drop zone", [] { return CreateForm<TDropZoneForm>(); }},
        {"links", [] { return CreateForm<TLinksForm>(); }},
        {"text", [] { return CreateForm<TEditTextForm>(); }},
        {"files", [] { return CreateForm<TUploadFilesForm>(); }},
        {"image editor", [] {
             auto* f = CreateForm<TEditImageForm>();
             // The editor is given a picture so that it is measured in use and not empty.
             QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
             img.fill(Qt::white);
             f->SetEditImage(img);
             return f;
         }},
        {"record", [] {
             auto* f = CreateForm<TRecordVideoForm>();
             f->SetRecAudio(false);
             f->SetRect(QRect(200, 200, 400, 300));
             return f;
         }},
        {"pasted image question", [] { return CreateForm<TConfirmBigImageForm>(); }},
        {"account notice", [] { return CreateForm<TAnonymAlertForm>(); }},
    };
    for (const auto& [locale, language] : {std::pair{1033, "en"}, {1049, "ru"}, {1036, "fr"}}) {
        // Set before any window of this round is created, so that all of them start out in this
        // language.
        GLocalizer.get()->SetLocaleID(locale);
        const QString lang = QString::fromLatin1(language);
        {
            QPointer<TConfigForm> settings = CreateForm<TConfigForm>();
            settings->show();
            // The account page with the tallest banner the service may send.
            if (auto* banner = settings->findChild<TBannerView*>(QStringLiteral("imgPrfPromo"))) {
                QImage picture(480, 300, QImage::Format_ARGB32_Premultiplied);
                picture.fill(Qt::darkCyan);
                banner->SetBanner(picture);
            }
            for (int page = 0; page < cpCount; ++page) {
                settings->SetActivePage(page);
                Look(settings, QStringLiteral("settings, %1 page | %2").arg(QLatin1String(pages[page]), lang));
            }
            const TRef<IConfig> config = PXNConfig.get();
            // Signing in changes what the account page shows, so it is examined a second time,
            // with a name to display.
            config->SetPXNUser(QStringLiteral("someone@example.org"));
            config->SetPXNUserActive(true);
            settings->RefreshServers();
            settings->SetActivePage(cpProfile);
            Look(settings, QStringLiteral("settings, account page signed in | %1").arg(lang));
            // Signed out again, so that the windows below and the next language start from the
            // same state.
            config->SetPXNUserActive(false);
            delete settings.data();
        }
        for (const auto& [name, create] : windows) {
            QPointer<QWidget> w = create();
            if (auto* form = qobject_cast<TCustomPXNForm*>(w.data()))
                form->Localize();
            Look(w, QStringLiteral("%1 | %2").arg(QLatin1String(name), lang));
            delete w.data();
        }
        {
            // A failed upload's notice: the error, the reason and where the capture was kept.
            const QString kept = QDir(Home.Path()).filePath(
                QStringLiteral(".local/share/Pixaroon/Unsent/Pixaroon_261218021000_0a1b2c3d.png"));
            // Three paragraphs with a long path in the last one, which puts the notice's wrapping
            // and height to the test.
            QPointer<TNoticeForm> notice = TNoticeForm::ShowNotice(
                Localize(txtError) + QStringLiteral("\r\n\r\n") + Localize(txtServerNotAvailable) +
                QStringLiteral("\r\n\r\n") + LocalizeFmt(txtPictureKeptIn, {kept}));
            const QString where = QStringLiteral("failure notice | %1").arg(lang);
            Look(notice, where);
            // TextFaults looks inside the window alone. A notice that grew with its text could fit
            // all of it and still run off the screen, hence this extra check.
            const QRect screen = notice->screen()->availableGeometry();
            if (!screen.contains(notice->frameGeometry()))
                FFaults << where + QStringLiteral(" | goes past the screen");
            delete notice.data();
        }
        {
            QPointer<TTutorialForm> tour = TTutorialForm::OpenOne();
            // The global is set while the steps are shown and cleared after the window is deleted,
            // so it does not keep pointing at the old tour in the next language.
            TutorialForm.set(tour.data());
            for (int step = 1; step <= 4; ++step) {
                tour->SetStep(step);
                Look(tour, QStringLiteral("tutorial, step %1 | %2").arg(step).arg(lang));
            }
            delete tour.data();
            TutorialForm.clear();
        }
    }
    // One failure for each fault, so the log names every control; the check below adds the total.
    for (const QString& f : FFaults)
        ADD_FAILURE() << f.toStdString();
    EXPECT_TRUE(FFaults.isEmpty()) << FFaults.size() << " texts do not fit";
}
