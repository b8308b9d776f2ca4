/*
 * Gives the shell windows their common helpers: running handlers behind a catch, opening the
 * settings window and web pages, finding out where a window really is, and painting small
 * pictures. Addresses are put together in OpenSignInPage and leave through OpenWebLink, which
 * checks them first. The placing functions ask the X server through QtConnection and ServerPlace;
 * without an answer they change nothing or fall back on Qt's values. A glyph goes from the path
 * table through ShellGlyph as SVG text to PaintShellGlyph, which has it parsed and fills the
 * shapes.
 */
#include "Pixaroon.UI.ShellCommon.h"

#include "FMX.Ext.SvgGlyph.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Platform.h"
#include "Utils.Logger.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QWindow>

#include <optional>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define PXN_SHELL_XCB 1
#endif

// Qt does not support exceptions that pass through its event delivery, so handlers called by Qt
// end their std::exception errors here. AForm serves only to name the window in the log and may be
// null.
void RunGuarded(QWidget* AForm, const char* AContext, const std::function<void()>& AProc)
{
    try {
        AProc();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" %s in window %s"),
                       {QString::fromLatin1(AContext),
                        QString::fromLatin1(AForm ? AForm->metaObject()->className() : "?")});
    }
}

std::function<void()> Guarded(QWidget* AForm, const char* AContext, std::function<void()> AProc)
{
    // The handler keeps AForm as a plain pointer and reads it when an exception is logged, so the
    // connection must not outlive the form. AProc is moved in, and the handler can run many times.
    return [AForm, AContext, AProc = std::move(AProc)] { RunGuarded(AForm, AContext, AProc); };
}

void OpenConfigForm(QObject* AContext, const std::function<void()>& AOnClose)
{
    // A call that finds the window open returns before the connect below, so the callback of the
    // call that made the window stays the one that runs.
    if (IConfigForm* config = ConfigForm.get()) {
        config->GetWidget()->raise();
        config->GetWidget()->activateWindow();
        return;
    }
    if (!PXNForms.CreateConfigForm)
        return;
    IConfigForm* config = PXNForms.CreateConfigForm();
    if (!config)
        return;
    ConfigForm.set(config);
    // AContext ends the connection when it is destroyed, so the callback cannot run for an owner
    // that is gone. The destroyed signal comes from the QObject destructor: by then the widget
    // part no longer exists, and AOnClose must not use the window.
    QObject::connect(config->GetWidget(), &QObject::destroyed, AContext, [AOnClose] { AOnClose(); });
    config->GetWidget()->show();
}

void OpenSignInPage(const QString& AKind)
{
    const TRef<IConfig> cfg = PXNConfig.get();
    const QString partner = cfg && !cfg->GetPartnerCode().isEmpty() ? cfg->GetPartnerCodeParam() : QString();
    QString url = QStringLiteral("https://") + ServiceHost();
    // With AKind "fb" and a language named "English" the address ends in
    // "app_login.php?type=fb&language=English"; "new" takes neither a type nor a language.
    if (AKind == QLatin1String("new")) {
        url += QStringLiteral("/signup.html?pro=1");
    } else {
        QString language;
        if (const TRef<ILocalizer> localizer = GLocalizer.get())
            language = localizer->GetLanguageName();
        // Percent-encoding keeps a space or "&" in the language name from breaking the query: a
        // space becomes "%20". The result is plain ASCII, so fromLatin1 loses nothing.
        url += QStringLiteral("/social/app_login.php?type=") + AKind + QStringLiteral("&language=") +
               QString::fromLatin1(QUrl::toPercentEncoding(language));
        // The scheme handler is told before the browser opens, so it already knows of the sign-in
        // when an answer comes back.
        if (TRef<IPXNOpenWithService> scheme = PlatformService<IPXNOpenWithService>())
            scheme->SocialSignInOpened();
    }
    // Both addresses already have a "?" part, so the partner parameter can be joined with "&" in
    // either case.
    if (!partner.isEmpty())
        url += QLatin1Char('&') + partner;
    OpenWebLink(url);
}

bool OpenWebLink(const QString& AURL)
{
    if (!IsWebLink(AURL)) {
        // The refused text can have any length; the log takes its first 200 characters.
        GTLog(QStringLiteral("A link that is not a web address was not opened: \"%s\""), {AURL.left(200)});
        return false;
    }
    TRef<IPXNAppService> app = PlatformService<IPXNAppService>();
    if (!app)
        return false;
    app->OpenURL(AURL.trimmed());
    // True means that the address was handed to the service, not that a page was shown.
    return true;
}

namespace {

// Path data of the glyphs on a 32 × 33 canvas; sub-paths inside others cut holes (odd-even).
const QHash<QString, QString>& GlyphData()
{
    // Built on the first call and kept. The keys must be lower case, because ShellGlyph lowers the
    // name before the search. In "screen" the outer box spans 3 to 29 across and the inner one 5
    // to 27, which leaves a frame 2 units wide.
    static const QHash<QString, QString> data{
        {QStringLiteral("screen"),
         QStringLiteral("M 3 5 H 29 V 24 H 3 Z M 5 7 V 22 H 27 V 7 Z M 13 24 H 19 V 27 H 13 Z M 9 27 H 23 V 29 H 9 Z "
                        "M 9 10 H 14 V 11.5 H 10.5 V 14 H 9 Z M 23 19 V 14 H 21.5 V 17.5 H 18 V 19 Z")},
        {QStringLiteral("window"),
         QStringLiteral("M 3 6 H 29 V 27 H 3 Z M 5 12 V 25 H 27 V 12 Z M 6 8 H 8 V 10 H 6 Z M 10 8 H 12 V 10 H 10 Z")},
        {QStringLiteral("files"),
         QStringLiteral("M 3 7 H 12 L 14.5 10 H 29 V 27 H 3 Z M 5 13 V 25 H 27 V 13 Z")},
        {QStringLiteral("myfiles"),
         QStringLiteral("M 3 7 H 12 L 14.5 10 H 29 V 27 H 3 Z M 5 13 V 25 H 27 V 13 Z M 11 16 H 21 V 18 H 11 Z "
                        "M 11 20 H 18 V 22 H 11 Z")},
        {QStringLiteral("clipboard"),
         QStringLiteral("M 6 6 H 11 V 8 H 8 V 28 H 24 V 8 H 21 V 6 H 26 V 30 H 6 Z M 12 3 H 20 V 9 H 12 Z "
                        "M 11 14 H 21 V 16 H 11 Z M 11 19 H 21 V 21 H 11 Z M 11 24 H 17 V 26 H 11 Z")},
        {QStringLiteral("video"),
         QStringLiteral("M 3 10 H 21 V 24 H 3 Z M 5 12 V 22 H 19 V 12 Z M 22 15 L 29 10.5 V 23.5 L 22 19 Z "
                        "M 8 14.5 A 2.5 2.5 0 1 1 8 19.5 A 2.5 2.5 0 1 1 8 14.5 Z")},
        {QStringLiteral("config"),
         QStringLiteral("M 16 7 A 9.5 9.5 0 1 1 16 26 A 9.5 9.5 0 1 1 16 7 Z M 16 13 A 3.5 3.5 0 1 0 16 20 "
                        "A 3.5 3.5 0 1 0 16 13 Z M 14.5 3 H 17.5 V 8 H 14.5 Z M 14.5 25 H 17.5 V 30 H 14.5 Z "
                        "M 3 15 H 8 V 18 H 3 Z M 24 15 H 29 V 18 H 24 Z")},
        {QStringLiteral("copy"),
         QStringLiteral("M 6 4 H 21 V 8 H 19 V 6 H 8 V 21 H 10 V 23 H 6 Z M 11 9 H 26 V 28 H 11 Z M 13 11 V 26 H 24 V 11 Z")},
        {QStringLiteral("link"),
         QStringLiteral("M 4 13 H 14 V 20 H 4 Z M 6 15 V 18 H 12 V 15 Z M 18 13 H 28 V 20 H 18 Z M 20 15 V 18 H 26 V 15 Z "
                        "M 10 15.5 H 22 V 17.5 H 10 Z")},
    };
    return data;
}

} // namespace

QStringList ShellGlyph(const QString& AName, const QString& AColor)
{
    const auto it = GlyphData().constFind(AName.toLower());
    if (it == GlyphData().constEnd())
        return {};
    // Colour and path go into one arg call, which replaces its markers in a single pass, so a
    // percent sign in the colour text is not taken for a marker.
    return {QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"33\">"),
            QStringLiteral("<path fill=\"%1\" d=\"%2\"/>").arg(AColor, it.value()), QStringLiteral("</svg>")};
}

void ShapeOpaqueWindow(QWidget* AWindow, const QRect& ARect, qreal ARadius)
{
    // Clearing also removes a mask set by an earlier call when there was no compositor, so the
    // function can be called again after such a change.
    if (AWindow->testAttribute(Qt::WA_TranslucentBackground) && TranslucentWindowsSupported()) {
        AWindow->clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(ARect), ARadius, ARadius);
    // A mask is made of whole pixels, so the curve is rounded to integer points and its edge is
    // not smoothed. It does not follow the window's size: call again with the new rectangle after
    // a resize.
    AWindow->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

namespace {

#ifdef PXN_SHELL_XCB
// The program's own connection to the X server (none off X11) and its first screen's root.
xcb_connection_t* QtConnection(xcb_window_t& ARoot)
{
    // The interface is null when Qt runs on another platform, such as Wayland, even in a build
    // with xcb. The connection belongs to Qt and must not be closed here; ARoot is written only
    // when there is one.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (c)
        ARoot = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    return c;
}
#endif

// Where the X server has the window's top-left corner, in the window's own pixels; none off X11.
std::optional<QPoint> ServerPlace(QWidget* AWindow)
{
#ifdef PXN_SHELL_XCB
    xcb_window_t root = 0;
    xcb_connection_t* c = QtConnection(root);
    // winId() would create a native window for a widget that has none, so the created state is
    // tested first.
    if (!c || !AWindow->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    // The window's point (0,0) is translated into root coordinates. Waiting for the reply is a
    // round trip to the server; an error, such as a window that is gone, gives a null reply.
    xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(AWindow->winId()), root, 0, 0), nullptr);
    if (!r)
        return std::nullopt;
    // The server counts device pixels: at a ratio of 1.5 its 300 becomes 200 here.
    const qreal dpr = AWindow->devicePixelRatioF();
    const QPoint place(qRound(r->dst_x / dpr), qRound(r->dst_y / dpr));
    // xcb allocates replies with malloc and leaves freeing them to the caller.
    free(r);
    return place;
#else
    Q_UNUSED(AWindow);
    return std::nullopt;
#endif
}

} // namespace

void TakeServerPlace(QWidget* AWindow)
{
    const std::optional<QPoint> place = ServerPlace(AWindow);
    if (!place)
        return;
    // The native window's copy first: a resize or a move goes out with it.
    if (QWindow* native = AWindow->windowHandle(); native && native->position() != *place)
        native->setPosition(*place);
    // move() takes the corner of the frame, while the server's place is that of the content, so
    // the frame's margin is taken off. With geometry at (4,30), pos at (0,0) and a place of
    // (104,130), the window is moved to (100,100).
    if (*place != AWindow->geometry().topLeft())
        AWindow->move(*place - (AWindow->geometry().topLeft() - AWindow->pos()));
}

// The frame's margins come from the native window: a widget keeps those Qt read at the window's
// last move or resize, and read while the manager was still making the frame (a new frame of
// 1 x 1 on a loaded machine) they made the frame one point at the window's corner. Its place
// comes from the server: Qt's can be the manager's first spot (0,0) long after the manager
// put the window elsewhere, and a box centred on the settings window then came up at the
// screen's left edge.
QRect ServerFrame(QWidget* AWindow)
{
    QWidget* w = AWindow->window();
    // A widget without a native window has nothing to ask the server about and answers with its
    // own frame.
    QWindow* native = w->testAttribute(Qt::WA_WState_Created) ? w->windowHandle() : nullptr;
    if (!native)
        return w->frameGeometry();
    QRect frame = native->frameGeometry();
    // The frame is shifted by the server's place less Qt's. If Qt says (0,0) and the server
    // (300,200), a frame corner at (-4,-30) becomes (296,170); the size stays. A hidden window
    // keeps Qt's place.
    if (w->isVisible())
        if (const std::optional<QPoint> place = ServerPlace(w))
            frame.translate(*place - native->position());
    return frame;
}

std::optional<bool> PointerButtonHeld(Qt::MouseButton AButton)
{
#ifdef PXN_SHELL_XCB
    xcb_window_t root = 0;
    xcb_connection_t* c = QtConnection(root);
    uint16_t mask = 0;
    // X numbers the middle button 2 and the right one 3. Other buttons give an empty result, which
    // callers must keep apart from false: testing the optional itself tells whether there is an
    // answer, not whether the button is down.
    switch (AButton) {
    case Qt::LeftButton: mask = XCB_BUTTON_MASK_1; break;
    case Qt::MiddleButton: mask = XCB_BUTTON_MASK_2; break;
    case Qt::RightButton: mask = XCB_BUTTON_MASK_3; break;
    default: return std::nullopt;
    }
    if (!c)
        return std::nullopt;
    xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    if (!r)
        return std::nullopt;
    // The reply's mask also carries modifier keys and the other buttons, so just the wanted bit is
    // tested.
    const bool held = (r->mask & mask) != 0;
    free(r);
    return held;
#else
    Q_UNUSED(AButton);
    return std::nullopt;
#endif
}

void PaintShellGlyph(QPainter& APainter, const QString& AName, const QString& AColor, const QPointF& AAt)
{
    const QStringList svg = ShellGlyph(AName, AColor);
    if (svg.isEmpty())
        return;
    const TSvgGlyph glyph = ReadSvgGlyph(svg, TSvgReaderKind::Simple);
    // Shape paths have their own origin at (0,0), and the translation brings it to AAt. Save and
    // restore keep the hint and the shift from the caller's later painting.
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing);
    APainter.translate(AAt);
    for (const TSvgPathShape& s : glyph.Shapes) {
        QColor c = QColor::fromRgba(s.Color);
        // The colour's own alpha and the shape's opacity multiply: 0.5 and 0.5 give 0.25.
        c.setAlphaF(c.alphaF() * s.Opacity);
        APainter.fillPath(s.Path, c);
    }
    APainter.restore();
}

QPixmap ShellPixmap(const QString& AName, const QSize& ASize, qreal ADpr)
{
    struct TShare {
        QRgb Fill;
        const char* Letters;
    };
    static const QHash<QString, TShare> shares{
        {QStringLiteral("share_fb"), {0xFF3B5998, "f"}},  {QStringLiteral("share_goo"), {0xFFDB4437, "G+"}},
        {QStringLiteral("share_ok"), {0xFFEE8208, "ok"}}, {QStringLiteral("share_sb"), {0xFF2F7BE0, "S"}},
        {QStringLiteral("share_tw"), {0xFF1DA1F2, "t"}},  {QStringLiteral("share_vk"), {0xFF4A76A8, "vk"}},
    };
    // The pixmap is made in device pixels and then told its ratio, so the painting below works in
    // logical ones: 32 x 32 at 1.5 makes 48 x 48 pixels.
    QPixmap pm(ASize * ADpr);
    pm.setDevicePixelRatio(ADpr);
    pm.fill(Qt::transparent);
    const auto it = shares.constFind(AName.toLower());
    // An unknown name gives a transparent picture of the full size, not a null one.
    if (it == shares.constEnd())
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the smoothed edge inside the picture: a width of 24 is painted
    // from 0.5 to 23.5.
    const QRectF r(0.5, 0.5, ASize.width() - 1.0, ASize.height() - 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(it->Fill));
    p.drawRoundedRect(r, 6, 6);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setBold(true);
    // Letters take half the icon's height but at least 8 pixels: 32 gives 16, and 12 gives 8.
    f.setPixelSize(qMax(8, ASize.height() / 2));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QString::fromLatin1(it->Letters));
    return pm;
}
