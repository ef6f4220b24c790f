/*
 * Gives the interface its one theme for QML: AppTheme is a singleton named Theme whose properties
 * are all constant, so bindings read them once and never update. Font properties come from
 * AppFonts::textDarkTheme(), a static set shared by every AppTheme and built on first read. The
 * weight constants live on AppFonts and are copied into members because a MEMBER property needs a
 * data member; colours and sizes are plain initialised members. withSize and withWeight let a
 * screen derive a variant from a role without touching the shared one.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Text-style roles of the dark theme. Built once on first use and shared; every role is Roboto.
struct AppFonts
{
    // These are integers on Qt's font weight scale, passed to role() and exposed to QML through
    // the m_ members below; changing one changes both the built roles and the QML value.
    static constexpr int fontWeightLight = 200;
    static constexpr int fontWeightRegular = 400;
    static constexpr int fontWeightMedium = 600;
    static constexpr int fontWeightBold = 700;

    // The order of these fields is the order of the values in textDarkTheme(); add or move one
    // only together with that list.
    QFont headlineLarge;
    QFont headlineMedium;
    QFont headlineSmall;
    QFont titleLarge;
    QFont titleMedium;
    QFont titleSmall;
    QFont bodyLarge;
    QFont bodyMedium;
    QFont bodySmall;
    QFont displayLarge;
    QFont displayMedium;

    // Returns the same object on every call; it lives until the program exits.
    static const AppFonts &textDarkTheme();
    // Builds a Roboto font of `pixelSize` pixels, with `weight` on the scale of the constants
    // above.
    static QFont role(int weight, int pixelSize, qreal letterSpacing);
};

// The single theme of the interface: colours, sizes and the text roles, for QML as `Theme`.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

    Q_PROPERTY(QFont headlineLarge READ headlineLarge CONSTANT)
    Q_PROPERTY(QFont headlineMedium READ headlineMedium CONSTANT)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall CONSTANT)
    Q_PROPERTY(QFont titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(QFont titleSmall READ titleSmall CONSTANT)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(QFont displayLarge READ displayLarge CONSTANT)
    Q_PROPERTY(QFont displayMedium READ displayMedium CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

    Q_PROPERTY(int fontWeightLight MEMBER m_light CONSTANT)
    Q_PROPERTY(int fontWeightRegular MEMBER m_regular CONSTANT)
    Q_PROPERTY(int fontWeightMedium MEMBER m_medium CONSTANT)
    Q_PROPERTY(int fontWeightBold MEMBER m_bold CONSTANT)

    // Palette: dark wine and magenta.
    Q_PROPERTY(QColor window MEMBER m_window CONSTANT)
    Q_PROPERTY(QColor text MEMBER m_text CONSTANT)
    Q_PROPERTY(QColor textDim MEMBER m_textDim CONSTANT)
    Q_PROPERTY(QColor accent MEMBER m_accent CONSTANT)
    Q_PROPERTY(QColor wine MEMBER m_wine CONSTANT)
    Q_PROPERTY(QColor wineSelected MEMBER m_wineSelected CONSTANT)
    Q_PROPERTY(QColor inputFill MEMBER m_inputFill CONSTANT)
    Q_PROPERTY(QColor dialogBody MEMBER m_dialogBody CONSTANT)
    Q_PROPERTY(QColor dialogBarrier MEMBER m_dialogBarrier CONSTANT)
    Q_PROPERTY(QColor okButton MEMBER m_okButton CONSTANT)
    Q_PROPERTY(QColor cancelButton MEMBER m_cancelButton CONSTANT)
    Q_PROPERTY(QColor iconActive MEMBER m_iconActive CONSTANT)
    Q_PROPERTY(QColor amber MEMBER m_amber CONSTANT)
    Q_PROPERTY(QColor selectedMark MEMBER m_selectedMark CONSTANT)
    Q_PROPERTY(QColor error MEMBER m_error CONSTANT)
    Q_PROPERTY(QColor panelShade MEMBER m_panelShade CONSTANT)
    // The dimming of the catch-up programme screen's background.
    Q_PROPERTY(QColor programShade MEMBER m_programShade CONSTANT)
    Q_PROPERTY(QColor toastFill MEMBER m_toastFill CONSTANT)
    Q_PROPERTY(QColor placeholderFill MEMBER m_placeholderFill CONSTANT)
    Q_PROPERTY(QColor textOnLight MEMBER m_textOnLight CONSTANT)
    Q_PROPERTY(QColor frame MEMBER m_frame CONSTANT)
    Q_PROPERTY(QColor hint MEMBER m_hint CONSTANT)
    Q_PROPERTY(QColor pinHint MEMBER m_pinHint CONSTANT)
    Q_PROPERTY(QColor inputBorder MEMBER m_inputBorder CONSTANT)
    Q_PROPERTY(QColor rowFill MEMBER m_rowFill CONSTANT)
    Q_PROPERTY(QColor rowFillHovered MEMBER m_rowFillHovered CONSTANT)
    Q_PROPERTY(QColor roundButtonFill MEMBER m_roundButtonFill CONSTANT)
    Q_PROPERTY(QColor settingTileFill MEMBER m_settingTileFill CONSTANT)
    Q_PROPERTY(QColor posterFill MEMBER m_posterFill CONSTANT)
    Q_PROPERTY(QColor posterPlaceholder MEMBER m_posterPlaceholder CONSTANT)
    Q_PROPERTY(QColor titleBand MEMBER m_titleBand CONSTANT)
    Q_PROPERTY(QColor splashShade MEMBER m_splashShade CONSTANT)
    // The home tiles' gradients by kind (0 to 4): [colour at the right edge, colour from 80 % of the way
    // left].
    Q_PROPERTY(QVariantList homeTileGradients READ homeTileGradients CONSTANT)

    // Sizes the screens share.
    Q_PROPERTY(int windowWidth MEMBER m_windowWidth CONSTANT)
    Q_PROPERTY(int windowHeight MEMBER m_windowHeight CONSTANT)
    Q_PROPERTY(int buttonRadius MEMBER m_buttonRadius CONSTANT)
    Q_PROPERTY(int focusDelay MEMBER m_focusDelay CONSTANT)
    Q_PROPERTY(int marqueeSpeed MEMBER m_marqueeSpeed CONSTANT)

public:
    // Holds no state besides its constant members, so any number of instances show the same theme.
    explicit AppTheme(QObject *parent = nullptr);

    // Each getter returns a copy of the shared role, so changing the returned font in QML leaves
    // the theme unchanged.
    QFont headlineLarge() const { return fonts().headlineLarge; }
    QFont headlineMedium() const { return fonts().headlineMedium; }
    QFont headlineSmall() const { return fonts().headlineSmall; }
    QFont titleLarge() const { return fonts().titleLarge; }
    QFont titleMedium() const { return fonts().titleMedium; }
    QFont titleSmall() const { return fonts().titleSmall; }
    QFont bodyLarge() const { return fonts().bodyLarge; }
    QFont bodyMedium() const { return fonts().bodyMedium; }
    QFont bodySmall() const { return fonts().bodySmall; }
    QFont displayLarge() const { return fonts().displayLarge; }
    QFont displayMedium() const { return fonts().displayMedium; }
    // Must name the same family that role() uses, since the two spell it out separately.
    QString fontFamily() const;
    QVariantList homeTileGradients() const;

    // A role with its size, weight or colour overridden locally by a screen.
    Q_INVOKABLE QFont withSize(const QFont &role, int pixelSize) const;
    // Like withSize, this works on a copy: the role passed in and the shared role stay as they
    // were, and `weight` is cast to QFont::Weight unchecked.
    Q_INVOKABLE QFont withWeight(const QFont &role, int weight) const;

private:
    // One shared set serves all instances; nothing is copied until a getter returns a field.
    static const AppFonts &fonts() { return AppFonts::textDarkTheme(); }

    // Copies of the AppFonts weights, needed because MEMBER properties must name data members of
    // this class.
    int m_light{AppFonts::fontWeightLight};
    int m_regular{AppFonts::fontWeightRegular};
    int m_medium{AppFonts::fontWeightMedium};
    int m_bold{AppFonts::fontWeightBold};

    // A colour given four arguments carries alpha from 0 to 255 as the last one; for example, 138
    // means 138 / 255, about 54 % opaque.
    QColor m_window{0x1b, 0x0a, 0x14};
    QColor m_text{Qt::white};
    // Holds the same value as m_hint but is a separate member, so the two can diverge.
    QColor m_textDim{255, 255, 255, 138};
    QColor m_accent{0xB4, 0x15, 0x7F};
    QColor m_selectedMark{0x2E, 0xCC, 0x40};
    QColor m_wine{0x4E, 0x14, 0x3B};
    // Uses the same hue as m_wine at alpha 227, about 89 %, so what lies behind shows through
    // slightly.
    QColor m_wineSelected{0x4E, 0x14, 0x3B, 227};
    QColor m_inputFill{0x3a, 0x0e, 0x2b};
    QColor m_dialogBody{0xC8, 0xA9, 0x8E};
    QColor m_dialogBarrier{0, 0, 0, 222};
    QColor m_okButton{0x8B, 0x0A, 0x1E};
    QColor m_cancelButton{Qt::black};
    QColor m_iconActive{0xF5, 0x79, 0x11};
    QColor m_amber{0xFF, 0xC1, 0x07};
    QColor m_error{0xE5, 0x39, 0x35};
    QColor m_panelShade{0, 0, 0, 138}; // black at 54 %
    QColor m_programShade{0, 0, 0, 117}; // black at 46 %
    QColor m_toastFill{0, 0, 0, 77};
    QColor m_placeholderFill{0x2a, 0x26, 0x28};
    QColor m_textOnLight{Qt::black};
    QColor m_frame{Qt::white};
    QColor m_hint{255, 255, 255, 138};
    QColor m_pinHint{255, 255, 255, 115};
    QColor m_inputBorder{255, 255, 255, 77};
    // 10 % white over the background (26 / 255); the hovered fill below raises it to 24 % (61 /
    // 255).
    QColor m_rowFill{255, 255, 255, 26};
    QColor m_rowFillHovered{255, 255, 255, 61};
    QColor m_roundButtonFill{0, 0, 0, 138};
    QColor m_settingTileFill{0x4E, 0x14, 0x3B, 179};
    QColor m_posterFill{0, 0, 0, 222};
    QColor m_posterPlaceholder{0x5a, 0x5a, 0x5a};
    QColor m_titleBand{0, 0, 0, 128};
    QColor m_splashShade{0, 0, 0, 115};

    int m_windowWidth{1280};
    int m_windowHeight{720};
    int m_buttonRadius{12};
    int m_focusDelay{50};
    int m_marqueeSpeed{50};
};
