// Draws the orb at a fixed clock into a PNG.
//
//     sorv_orb_png OUT.png [--size POINTS] [--ratio DPR] [--clock SECONDS] [--mode full|body|rim]
//
// The picture holds the orb's view and the shadow that reaches past it, on a transparent ground.
#include "orb/OrbSample.h"
#include "orb/OrbView.h"

#include <QApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <string>

// Reads the output name and pairs of option and value, lays one orb view out on a parentless
// canvas, and renders that canvas once into an image. Clock and layer mode are set on the canvas
// before the view is created in it. The exit code is 2 for wrong usage and 1 when the image can't
// be written.
int main(int argc, char** argv) {
    // QApplication picks its platform plugin while it is constructed, so the default must be in
    // place before; a platform the caller set is kept.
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
    double clock = 0;
    sorv::OrbLayerMode mode = sorv::OrbLayerMode::full;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--size") {
            size = std::atof(value);
        } else if (name == "--ratio") {
            ratio = std::atof(value);
        } else if (name == "--clock") {
            clock = std::atof(value);
        } else if (name == "--mode") {
            const std::string named = value;
            mode = named == "rim"    ? sorv::OrbLayerMode::rim
                   : named == "body" ? sorv::OrbLayerMode::body
                                     : sorv::OrbLayerMode::full;
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    QWidget canvas;
    sorv::setOrbClock(&canvas, clock);
    sorv::setOrbLayerMode(&canvas, mode);
    auto* view = new sorv::OrbView(sorv::bench::sampleOrbConfiguration(), &canvas);
    view->resize(static_cast<int>(size), static_cast<int>(size));
    const QRect shadow = view->shadowRect();
    // A shadow from (-20, -20), 296 points wide, moves the view to (20, 20) and makes the canvas
    // 296 wide, or 592 pixels at ratio 2.
    view->move(-shadow.topLeft());
    canvas.resize(shadow.united(view->rect()).size());
    QImage image(qRound(canvas.width() * ratio), qRound(canvas.height() * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the canvas's own background, which would cover the transparent
    // ground.
    canvas.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (!image.save(out)) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %dx%d pixels, orb of %.0f points at ratio %.1f, clock %.3f s\n", argv[1], image.width(),
                image.height(), size, ratio, clock);
    return 0;
}
