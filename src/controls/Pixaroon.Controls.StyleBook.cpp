/*
 * Holds the application's single style book, works out whether windows may be translucent, and
 * paints panels from the book's recipes. LoadStyleBook builds the book on first use and hands its
 * style sheet to the application; GetStyleBook goes through it, so a lookup may come first.
 * TStyledPanel fetches its recipe when it paints. On X11 a native event filter, set up through
 * TranslucentWindowsSupported, tracks the compositing manager and makes TCompositorWatch emit
 * Changed. The globals behind this have no lock, so calls belong on the main thread.
 */
#include "Pixaroon.Controls.StyleBook.h"

#include "FMX.Ext.SvgGlyph.h"
#include "Utils.Logger.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <mutex>
#include <optional>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace {

TPXNStyleBook* GBook = nullptr;
// Empty means detect; a value wins over all detection.
std::optional<bool> GTranslucentOverride;

// A resource that cannot be opened gives an empty string, with no error raised or logged.
QString ReadResource(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Colours keep the defaults of TStyleRecipe, so assigning the result to a reused variable also
// clears whatever the previous style had set.
TStyleRecipe MakeRecipe(const char* AName, unsigned AParts)
{
    TStyleRecipe r;
    r.Name = QString::fromLatin1(AName);
    r.Parts = AParts;
    return r;
}

} // namespace

TPXNStyleBook::TPXNStyleBook()
{
    static std::once_flag once;
    // Resources linked in from a static library are registered only by this explicit call, which
    // has to precede the first read of a ":/style" path.
    std::call_once(once, [] { Q_INIT_RESOURCE(pxn_controls_style); });
    FStyleSheet = ReadResource(QStringLiteral(":/style/pixaroon.qss"));

    // Lower-casing the key here and in Recipe makes the lookup case-insensitive. A repeated name
    // would replace the earlier recipe.
    auto add = [this](const TStyleRecipe& r) { FRecipes.insert(r.Name.toLower(), r); };

    TStyleRecipe r = MakeRecipe("buttonstyle", spGlyph | spBackground | spSeparator | spText);
    // Colours are 0xAARRGGBB; a leading FF is fully opaque.
    r.Fill = 0xFF2F7BE0; r.FillHot = 0xFF4A8FF0; r.FillPressed = 0xFF1F5FB8; r.FillDisabled = 0xFF3A3D44;
    r.Stroke = 0xFF1F5FB8; r.StrokeWidth = 1; r.Text = 0xFFFFFFFF;
    add(r);
    r = MakeRecipe("speedbuttonstyle", spGlyph | spBackground | spText);
    // White at rising alpha lightens whatever lies behind the button: 0x26 is 38/255, about 15%,
    // and 0x4D is 77/255, about 30%.
    r.Fill = 0x00000000; r.FillHot = 0x26FFFFFF; r.FillPressed = 0x4DFFFFFF; r.FillDisabled = 0;
    add(r);
    // Rows of a light call-out (the share destinations): dark text, a blue tint under the mouse.
    r = MakeRecipe("calloutrowstyle", spGlyph | spBackground | spText);
    r.Fill = 0x00000000; r.FillHot = 0x332F7BE0; r.FillPressed = 0x552F7BE0; r.FillDisabled = 0;
    r.Text = 0xFF333333; r.TextHot = 0xFF1F5FB8; r.TextPressed = 0xFF1F5FB8;
    add(r);
    add(MakeRecipe("buttonsimplesvgstyle", spSvgContent | spBackground));
    r = MakeRecipe("buttonsysclosestyle", spGlyph);
    add(r);
    add(MakeRecipe("buttonsysinactivestyle", spGlyph));
    r = MakeRecipe("panelwithglow", spBackground);
    // A non-zero Glow is what makes TStyledPanel draw its halo; 0x80 starts it from about half
    // opacity.
    r.Fill = 0xFF2B2D33; r.Stroke = 0xFF41444C; r.StrokeWidth = 1; r.Glow = 0x802F7BE0;
    add(r);
    r = MakeRecipe("paneltopstyle", spBackground);
    r.Fill = 0xFF23252A;
    add(r);
    r = MakeRecipe("panelbottomstyle", spBackground);
    r.Fill = 0xFF23252A;
    add(r);
    r = MakeRecipe("hintstyle", spBackground);
    r.Fill = 0xF0202226; r.Stroke = 0xFF4A4D55; r.StrokeWidth = 1;
    add(r);
    add(MakeRecipe("hinttextstyle", spText));
    r = MakeRecipe("trackbarminmaxstyle", spBackground);
    // A recipe has no fields for the parts of a track bar, so the mouse-state colours carry them
    // here.
    r.Fill = 0xFF5A5E68;        // the band between the bounds
    r.FillHot = 0xFFD0D3DA;     // the outer segments
    r.FillPressed = 0xFF2F7BE0; // the thumbs
    r.Stroke = 0xFFFFFFFF;
    add(r);
    r = MakeRecipe("combopopupstyle", spBackground);
    r.Fill = 0xFF2B2D33; r.Stroke = 0xFF41444C;
    add(r);

    for (const char* name : {"logo", "check", "cross"})
        FSvgPictures.insert(QString::fromLatin1(name),
                            ReadResource(QStringLiteral(":/style/icons/%1.svg").arg(QString::fromLatin1(name))));
}

// The pointer leads into FRecipes, which only the constructor fills, so it stays valid as long as
// the book does.
const TStyleRecipe* TPXNStyleBook::Recipe(const QString& AName) const
{
    auto it = FRecipes.constFind(AName.toLower());
    return it == FRecipes.constEnd() ? nullptr : &it.value();
}

// Looks only at the names. Picture can still return a null image for a name found here when its
// SVG cannot be rendered.
bool TPXNStyleBook::HasPicture(const QString& AName) const
{
    const QString key = AName.toLower();
    return FPictures.contains(key) || FSvgPictures.contains(key);
}

// Bitmaps are tried before SVG texts and come back as stored; the pixel ratio affects only SVG
// pictures, which are parsed and rendered anew on each call.
QImage TPXNStyleBook::Picture(const QString& AName, qreal ADevicePixelRatio) const
{
    const QString key = AName.toLower();
    auto it = FPictures.constFind(key);
    if (it != FPictures.constEnd())
        return it.value();
    auto svg = FSvgPictures.constFind(key);
    if (svg == FSvgPictures.constEnd())
        return QImage();
    try {
        return RenderSvgGlyph(ReadSvgGlyph(svg.value(), TSvgReaderKind::BitBtn), ADevicePixelRatio);
    } catch (const std::exception& E) {
        // A picture that cannot be read is logged and answered like a missing one, so painting
        // code need not handle exceptions.
        GTLogException(E, QStringLiteral(" TPXNStyleBook.Picture %s: "), {AName});
        return QImage();
    }
}

// A bitmap added under a built-in name such as "logo" hides the SVG, because Picture searches
// FPictures first.
void TPXNStyleBook::AddPicture(const QString& AName, const QImage& AImage)
{
    FPictures.insert(AName.toLower(), AImage);
}

void LoadStyleBook()
{
    if (GBook)
        return;
    GBook = new TPXNStyleBook(); // lives as long as the process, like the application style
    // The sheet is installed only on the call that creates the book, so the application object has
    // to exist by then.
    if (qApp)
        qApp->setStyleSheet(GBook->StyleSheet());
}

TPXNStyleBook* GetStyleBook()
{
    LoadStyleBook();
    return GBook;
}

void ApplyStyleLookup(QWidget* AWidget, const QString& AStyleLookup)
{
    if (!AWidget)
        return;
    // The property has to be set before the refresh, which matches the sheet's selectors against
    // its current value.
    AWidget->setProperty("styleLookup", AStyleLookup);
    RefreshStyleLookup(AWidget);
}

void RefreshStyleLookup(QWidget* AWidget)
{
    if (!AWidget)
        return;
    // Qt does not re-evaluate property selectors when a dynamic property changes; unpolishing and
    // polishing again forces it.
    AWidget->style()->unpolish(AWidget);
    AWidget->style()->polish(AWidget);
    AWidget->update();
}

namespace {

// Null on platforms other than xcb. The connection belongs to Qt and must not be closed here.
xcb_connection_t* QtConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// A compositing manager owns the selection _NET_WM_CM_S<screen>.
xcb_atom_t CompositorSelection(xcb_connection_t* AC)
{
    const QByteArray name = "_NET_WM_CM_S0";
    // The 0 asks the server to create the atom if it does not exist yet, so the selection can be
    // watched before any compositing manager has started.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(AC, xcb_intern_atom(AC, 0, quint16(name.size()), name.constData()), nullptr);
    const xcb_atom_t a = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(atom);
    return a;
}

// Asks the server and waits for the reply, so each call costs round trips; the filter's cached
// state avoids them.
bool CompositorRuns(xcb_connection_t* AC)
{
    const xcb_atom_t selection = CompositorSelection(AC);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(AC, xcb_get_selection_owner(AC, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return owned;
}

// Listens on Qt's own connection for changes of the selection's owner (XFixes).
class TCompositorFilter : public QAbstractNativeEventFilter {
public:
    TCompositorFilter(xcb_connection_t* AC, TCompositorWatch* AWatch) : FC(AC), FWatch(AWatch)
    {
        // This data belongs to the connection's cache and must not be freed, unlike the replies
        // below.
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(AC, &xcb_xfixes_id);
        if (!ext || !ext->present)
            return;
        // XFixes requires a client to negotiate the version before its other requests. The answer
        // itself is not needed.
        free(xcb_xfixes_query_version_reply(AC, xcb_xfixes_query_version(AC, 5, 0), nullptr));
        FFirstEvent = ext->first_event;
        FSelection = CompositorSelection(AC);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(AC)).data->root;
        xcb_xfixes_select_selection_input(AC, root, FSelection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(AC);
        FListening = true;
        // Read after subscribing: a change in between then either shows in this answer or arrives
        // as an event.
        FRuns = CompositorRuns(AC);
    }
    bool Listening() const { return FListening; }
    bool Runs() const { return FRuns; }
    bool nativeEventFilter(const QByteArray& AType, void* AMessage, qintptr*) override
    {
        if (!FListening || AType != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(AMessage);
        // The top bit only marks events sent by another client, so it is masked off. Extension
        // event numbers are assigned by the server and count from first_event.
        if ((e->response_type & 0x7F) != FFirstEvent + XCB_XFIXES_SELECTION_NOTIFY)
            return false;
        const auto* n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(e);
        if (n->selection != FSelection)
            return false;
        // When the owner's window or client goes away, the event carries no owner, which counts as
        // stopped.
        const bool runs = n->owner != XCB_WINDOW_NONE;
        // One manager replacing another leaves the state at true and emits nothing.
        if (runs != FRuns) {
            FRuns = runs;
            // Queued, so that receivers restyle their windows from the event loop and not from
            // inside the native event filter.
            QMetaObject::invokeMethod(FWatch, [w = FWatch, runs] { emit w->Changed(runs); }, Qt::QueuedConnection);
        }
        // Returning false leaves the event to Qt and other filters.
        return false;
    }

private:
    xcb_connection_t* FC;
    TCompositorWatch* FWatch;
    uint8_t FFirstEvent = 0;
    xcb_atom_t FSelection = XCB_ATOM_NONE;
    bool FListening = false;
    bool FRuns = false;
};

TCompositorFilter* GCompositorFilter = nullptr;

// Creates and installs the filter on the first successful call. Until then Changed is not emitted.
// Without an xcb connection nothing is remembered, and the next call tries again.
TCompositorFilter* CompositorFilter()
{
    if (GCompositorFilter || !qApp)
        return GCompositorFilter;
    xcb_connection_t* c = QtConnection();
    if (!c)
        return nullptr;
    auto* watch = TCompositorWatch::Instance();
    GCompositorFilter = new TCompositorFilter(c, watch);
    qApp->installNativeEventFilter(GCompositorFilter);
    // Gone with the application, before its connection closes.
    QObject::connect(qApp, &QObject::destroyed, [] {
        delete GCompositorFilter;
        GCompositorFilter = nullptr;
    });
    return GCompositorFilter;
}

} // namespace

TCompositorWatch* TCompositorWatch::Instance()
{
    // The watch is a child of the application; QPointer turns null when it is deleted, so no
    // dangling pointer is handed out.
    static QPointer<TCompositorWatch> watch;
    if (!watch && qApp)
        watch = new TCompositorWatch(qApp);
    return watch;
}

bool TranslucentWindowsSupported()
{
    if (GTranslucentOverride)
        return *GTranslucentOverride;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true; // the platform composes (or never shows) the windows itself
    // A listening filter answers from its cached state. Without XFixes the server is asked on each
    // call.
    if (TCompositorFilter* f = CompositorFilter(); f && f->Listening())
        return f->Runs();
    xcb_connection_t* c = QtConnection();
    return c && CompositorRuns(c);
}

void SetTranslucentWindowsForTesting(std::optional<bool> AValue)
{
    GTranslucentOverride = AValue;
}

// ---------------------------------------------------------------- TStyledPanel

TStyledPanel::TStyledPanel(QWidget* AParent, const QString& AStyleLookup) : QWidget(AParent)
{
    SetStyleLookup(AStyleLookup);
}

void TStyledPanel::SetStyleLookup(const QString& AValue)
{
    // The name is kept twice: the member selects the recipe in paintEvent, the property serves the
    // style sheet's selectors.
    FStyleLookup = AValue;
    setProperty("styleLookup", AValue);
    update();
}

void TStyledPanel::paintEvent(QPaintEvent*)
{
    const TStyleRecipe* r = GetStyleBook()->Recipe(FStyleLookup);
    if (!r)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QRectF rc = QRectF(rect());
    const bool translucent = window() && window()->testAttribute(Qt::WA_TranslucentBackground);
    // An opaque window cannot show what lies behind it through cut corners, so its panels stay
    // square.
    const qreal radius = translucent ? 8 : 0;
    if (r->Glow && translucent) {
        // A soft glow in the outer few points, fading outwards.
        const int steps = 6;
        for (int i = 0; i < steps; ++i) {
            QColor c = QColor::fromRgba(r->Glow);
            // The outermost ring (i = 0) gets 1/18 of the glow's alpha, the innermost (i = 5)
            // 6/18, while the radius shrinks from 14 to 9.
            c.setAlphaF(c.alphaF() * (i + 1) / (steps * 3.0));
            p.setPen(QPen(c, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(rc.adjusted(i + 0.5, i + 0.5, -i - 0.5, -i - 0.5), radius + steps - i, radius + steps - i);
        }
        // The body moves inside the six rings: a 100 by 60 panel keeps 88 by 48.
        rc.adjust(steps, steps, -steps, -steps);
    }
    // A fully transparent fill skips the outline too.
    if (qAlpha(r->Fill)) {
        p.setPen(r->StrokeWidth > 0 ? QPen(QColor::fromRgba(r->Stroke), r->StrokeWidth) : QPen(Qt::NoPen));
        p.setBrush(QColor::fromRgba(r->Fill));
        // The half-point inset centres a one-point outline on the pixels and keeps it from being
        // clipped at the widget's edge.
        p.drawRoundedRect(rc.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}
