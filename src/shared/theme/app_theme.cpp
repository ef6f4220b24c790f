/*
 * Builds the dark theme's text roles once and serves them, with the home tile gradients, to the
 * QML singleton. Every role is Roboto at a fixed pixel size, weight and letter spacing, and a
 * screen's overrides come back as modified copies.
 */
#include "shared/theme/app_theme.h"

// The weight integer is cast straight to QFont::Weight, so it is read on Qt's 100 to 900 scale.
// The spacing is in absolute pixels per character, and a negative value tightens the text.
QFont AppFonts::role(int weight, int pixelSize, qreal letterSpacing)
{
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

const AppFonts &AppFonts::textDarkTheme()
{
    // The list is positional: the eleven roles fill the AppFonts fields in declaration order,
    // headlineLarge first and displayMedium last, so moving a field there changes which role it
    // gets.
    static const AppFonts theme{
        role(fontWeightBold, 32, 0.4),     role(fontWeightMedium, 22, 1.0),
        role(fontWeightMedium, 18, 0.4),   role(fontWeightMedium, 20, 0.8),
        role(fontWeightMedium, 16, 0.8),   role(fontWeightMedium, 14, 0.8),
        role(fontWeightRegular, 16, 0.8),  role(fontWeightRegular, 14, -0.4),
        role(fontWeightRegular, 12, -0.4), role(fontWeightLight, 16, 0.8),
        role(fontWeightLight, 14, -0.4),
    };
    return theme;
}

AppTheme::AppTheme(QObject *parent) : QObject(parent) {}

QString AppTheme::fontFamily() const
{
    return QStringLiteral("Roboto");
}

QFont AppTheme::withSize(const QFont &role, int pixelSize) const
{
    QFont font(role);
    font.setPixelSize(pixelSize);
    return font;
}

QFont AppTheme::withWeight(const QFont &role, int weight) const
{
    QFont font(role);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QVariantList AppTheme::homeTileGradients() const
{
    static const QVariantList gradients{
        QVariantList{QColor(0x34, 0x40, 0x68), QColor(0x49, 0x73, 0x85)},
        QVariantList{QColor(0x91, 0x08, 0x41), QColor(0xE7, 0x18, 0x60)},
        QVariantList{QColor(0x26, 0x44, 0x1D), QColor(0x3C, 0x6E, 0x22)},
        QVariantList{QColor(0xA7, 0x43, 0x12), QColor(0xCF, 0x7D, 0x35)},
        QVariantList{QColor(0x7A, 0x18, 0x23), QColor(0xB1, 0x09, 0x2A)},
    };
    return gradients;
}
