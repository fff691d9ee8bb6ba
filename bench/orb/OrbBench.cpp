// What an animated orb costs: its first frame at a size (all that a new size builds) and the frames after
// it, for OrbView at 64 and 256 points at a pixel ratio of 2, with the share of one core that 60 frames a
// second take; then the blur alone.
//
//     sorv_orb_bench [--frames N]
#include "orb/Blur.h"
#include "orb/OrbSample.h"
#include "orb/OrbView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr double ratio = 2;
constexpr double framesPerSecond = 60;

double middle(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Qt's raster engine hands parts of large drawings to a pool of threads, so the whole process's CPU
// time is counted, not only this thread's.
double processCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <class Work> double cpuMsOf(Work&& work) {
    const double start = processCpuMs();
    work();
    return processCpuMs() - start;
}

double percentOfCore(double msPerFrame) {
    return msPerFrame * framesPerSecond / 1000.0 * 100.0;
}

struct FrameCost {
    double firstMs = 0; // builds the kept layers
    double frameMs = 0; // median of the frames after it
};

// Frames of a view in a parent, each at the next 60th of a second, drawn as the window system would ask
// for them onto a backing image of its pixel ratio: first the whole parent, with the shadow that reaches
// past the view, then at each frame the view's area, cleared, with what lies beneath it.
FrameCost measureView(int points, int frames) {
    QWidget parent;
    auto* view = new sorv::OrbView(sorv::bench::sampleOrbConfiguration(), &parent);
    view->resize(points, points);
    const QRect shadow = view->shadowRect();
    view->move(-shadow.topLeft());
    parent.resize(shadow.united(view->rect()).size());
    QImage backing(qRound(parent.width() * ratio), qRound(parent.height() * ratio),
                   QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(ratio);
    backing.fill(Qt::transparent);
    double t = 1000;
    const auto frame = [&] {
        sorv::setOrbClock(view, t);
        t += 1 / framesPerSecond;
        const QRect area = view->geometry();
        {
            QPainter painter(&backing);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(area, Qt::transparent);
        }
        parent.render(&backing, area.topLeft(), QRegion(area), QWidget::DrawChildren);
    };
    FrameCost cost;
    cost.firstMs = cpuMsOf([&] { parent.render(&backing, QPoint(), QRegion(), QWidget::DrawChildren); });
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        times.push_back(cpuMsOf(frame));
    }
    cost.frameMs = middle(times);
    return cost;
}

double measureBlur(int side, double sigma, int rounds) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setBrush(Qt::white);
            painter.drawEllipse(QRectF(side / 4.0, side / 4.0, side / 2.0, side / 2.0));
        }
        times.push_back(cpuMsOf([&] { sorv::blur::gaussianBlur(image, sigma); }));
    }
    return middle(times);
}

} // namespace

int main(int argc, char** argv) {
    int frames = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) {
            frames = std::max(1, std::atoi(argv[i + 1]));
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // A new size builds all its pictures at its first frame; the first frame of each of several new
    // views of a size is timed, the median shown. The program's very first orb also makes what no size
    // changes, once.
    constexpr int newViews = 5;
    std::printf(
        "Orb frame cost: OrbView, every layer on, pixel ratio %.0f; CPU time: first frame of a new view,\n"
        "median of %d views; per frame, median of %d frames (of %d at 256 points)\n\n",
        ratio, newViews, frames, std::max(1, frames / 5));
    std::printf("  %-34s %12s %12s %14s\n", "", "first frame", "per frame", "60 frames/s");
    double programFirstMs = 0;
    for (const int points : {64, 256}) {
        std::vector<double> firsts;
        FrameCost cost;
        for (int i = 0; i < newViews; ++i) {
            const bool last = i + 1 == newViews;
            cost = measureView(points, last ? (points > 100 ? std::max(1, frames / 5) : frames) : 0);
            firsts.push_back(cost.firstMs);
            if (programFirstMs == 0) {
                programFirstMs = cost.firstMs;
            }
        }
        const double firstMs = middle(firsts);
        char label[64];
        std::snprintf(label, sizeof label, "%d points (%dx%d pixels)", points, qRound(points * ratio),
                      qRound(points * ratio));
        std::printf("  %-34s %9.2f ms %9.3f ms %8.2f %% core", label, firstMs, cost.frameMs,
                    percentOfCore(cost.frameMs));
        if (points == 64) {
            std::printf("   %-18s %s", "target < 5 %", percentOfCore(cost.frameMs) < 5 ? "met" : "NOT met");
        } else {
            // Four frames' time at 60 frames a second for all that a new size needs.
            std::printf("   %-18s %s", "first < 67 ms",
                        firstMs < 4000.0 / framesPerSecond ? "met" : "NOT met");
        }
        std::printf("\n");
    }
    std::printf("  (the program's first orb: %.2f ms, with what it makes once for every size)\n",
                programFirstMs);

    std::printf("\nBlur alone (three box passes each way), CPU time per image, by standard deviation\n");
    std::printf("  %-34s", "");
    const double sigmas[] = {1, 4, 16, 64};
    for (const double sigma : sigmas) {
        std::printf(" %11.0f px", sigma);
    }
    std::printf("\n");
    for (const int side : {128, 512}) {
        char label[64];
        std::snprintf(label, sizeof label, "%dx%d pixels", side, side);
        std::printf("  %-34s", label);
        for (const double sigma : sigmas) {
            std::printf(" %11.3f ms", measureBlur(side, sigma, side > 200 ? 20 : 100));
        }
        std::printf("\n");
    }
    return 0;
}
