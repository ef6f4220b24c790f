// qev-asset-render SOURCE.svg OUTPUT WIDTH HEIGHT [QUALITY]
// Renders an SVG through Qt's image reader at the given size and writes PNG, JPEG or GIF
// frames (by the output's extension).
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fputs("usage: qev-asset-render SOURCE.svg OUTPUT WIDTH HEIGHT [QUALITY]\n", stderr);
        return 2;
    }
    QImageReader reader(args.at(1));
    reader.setScaledSize(QSize(args.at(3).toInt(), args.at(4).toInt()));
    QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "cannot render %s: %s\n", qPrintable(args.at(1)),
                     qPrintable(reader.errorString()));
        return 1;
    }
    const int quality = args.size() > 5 ? args.at(5).toInt() : -1;
    if (args.at(2).endsWith(QLatin1String(".jpg")))
        image = image.convertToFormat(QImage::Format_RGB32);
    if (!image.save(args.at(2), nullptr, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(2)));
        return 1;
    }
    return 0;
}
