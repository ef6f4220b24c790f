#include "shared/theme/app_theme.h"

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
