#pragma once
// The application's one style book: the style sheet (keyed by the "styleLookup" property), the
// paint recipes of the custom-painted controls and the name→picture map. Loaded at start-up
// before any window; every window and control reaches it through GetStyleBook().

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>

// The named parts a style offers to a control.
enum TStylePart : unsigned {
    spGlyph = 1, spBackground = 2, spSeparator = 4, spText = 8, spSvgContent = 16,
};

// How a custom-painted control of one style looks.
struct TStyleRecipe {
    QString Name;
    unsigned Parts = 0;
    QRgb Fill = 0, FillHot = 0, FillPressed = 0, FillDisabled = 0;
    QRgb Stroke = 0;
    QRgb Text = 0xFFECECEC, TextHot = 0xFFFFFFFF, TextPressed = 0xFFFFFFFF, TextDisabled = 0xFF7A7D84;
    QRgb Separator = 0x40FFFFFF;
    QRgb Glow = 0;
    qreal StrokeWidth = 0;
    bool Has(TStylePart APart) const { return (Parts & APart) != 0; }
};

class TPXNStyleBook {
public:
    TPXNStyleBook();
    // Case-insensitive; nullptr when the book has no such style.
    const TStyleRecipe* Recipe(const QString& AName) const;
    // Case-insensitive picture lookup; a null image when missing.
    bool HasPicture(const QString& AName) const;
    QImage Picture(const QString& AName, qreal ADevicePixelRatio = 1.0) const;
    // Adds or replaces a picture (windows with pictures of their own, tests).
    void AddPicture(const QString& AName, const QImage& AImage);
    QString StyleSheet() const { return FStyleSheet; }
private:
    QHash<QString, TStyleRecipe> FRecipes;   // lower-case names
    QHash<QString, QString> FSvgPictures;    // lower-case name → SVG text
    QHash<QString, QImage> FPictures;        // lower-case name → bitmap
    QString FStyleSheet;
};

// Loads the book (once) and installs its style sheet on the application.
void LoadStyleBook();
// The application's book; loads it when that has not happened yet. Main thread.
TPXNStyleBook* GetStyleBook();

// Sets a widget's "styleLookup" and has the style sheet look it up again.
void ApplyStyleLookup(QWidget* AWidget, const QString& AStyleLookup);
void RefreshStyleLookup(QWidget* AWidget);

// True when borderless windows can be translucent (a compositing manager runs, or the
// platform composes windows itself). Without one, windows draw an opaque look.
bool TranslucentWindowsSupported();
// Tests force either answer; an empty optional goes back to detection.
void SetTranslucentWindowsForTesting(std::optional<bool> AValue);

// Tells when a compositing manager starts or stops while the program runs (the owner of its
// selection changes), so that the windows can change their look. Main thread.
class TCompositorWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static TCompositorWatch* Instance();
signals:
    void Changed(bool ATranslucent);
};

// A panel painted from its recipe (the frame panels of the windows): a rounded fill with a
// soft glow around it when the window is translucent.
class TStyledPanel : public QWidget {
    Q_OBJECT
public:
    explicit TStyledPanel(QWidget* AParent = nullptr, const QString& AStyleLookup = QString());
    QString GetStyleLookup() const { return FStyleLookup; }
    void SetStyleLookup(const QString& AValue);
    // Data of a style element, e.g. "bgimage.Visible".
    void SetStyleData(const QString& AKey, const QVariant& AValue) { FStyleData[AKey] = AValue; update(); }
    QVariant GetStyleData(const QString& AKey) const { return FStyleData.value(AKey); }
protected:
    void paintEvent(QPaintEvent* AEvent) override;
private:
    QString FStyleLookup;
    QHash<QString, QVariant> FStyleData;
};
