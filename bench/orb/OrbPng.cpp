// Draws the orb at a fixed clock into a PNG.
//
//     sorv_orb_png OUT.png [--size POINTS] [--ratio DPR] [--clock SECONDS] [--mode full|body|rim]
//
// The view gets a space a sixth taller than wide, so that the shadow below the orb shows.
#include "orb/OrbSample.h"
#include "orb/OrbView.h"

#include <QApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s OUT.png [--size POINTS] [--ratio DPR] [--clock SECONDS] "
                     "[--mode full|body|rim]\n",
                     argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    double size = 256;
    double ratio = 2;
    sorv::OrbEnvironment environment;
    environment.orbClock = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--size") {
            size = std::atof(value);
        } else if (name == "--ratio") {
            ratio = std::atof(value);
        } else if (name == "--clock") {
            environment.orbClock = std::atof(value);
        } else if (name == "--mode") {
            const std::string mode = value;
            environment.orbLayerMode = mode == "rim"    ? sorv::OrbLayerMode::rim
                                       : mode == "body" ? sorv::OrbLayerMode::body
                                                        : sorv::OrbLayerMode::full;
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    sorv::OrbView view(sorv::bench::sampleOrbConfiguration());
    view.setEnvironment(environment);
    view.resize(static_cast<int>(size), static_cast<int>(size * 7 / 6));
    QImage image(qRound(view.width() * ratio), qRound(view.height() * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (!image.save(out)) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %dx%d pixels, orb of %.0f points at ratio %.1f, clock %.3f s\n", argv[1], image.width(),
                image.height(), size, ratio, *environment.orbClock);
    return 0;
}
