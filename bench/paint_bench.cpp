// Paint micro-benchmark: the frames of one animation of each effect at full
// load (all 80 discs, all 60 stars, all three rings), painted into a
// 200 x 200 image by the overlay's own drawing, as its window's frames are.
//
//   paint_bench [google benchmark flags]   wall time per animation (frames counter)
//   paint_bench --frames CASE              one animation with callgrind's
//                                          instrumentation on around each paint
//                                          only; prints "frames=N"
//   paint_bench --frames CASE-shaped       the same for a whole animation of
//                                          the shaped path (no compositing
//                                          manager), frame after frame into
//                                          one buffer, as the window gets them;
//                                          after one animation uncounted, as
//                                          every press but the first
// CASE is burst, fountain, red, white or rainbow.

#include "overlay/EffectPaint.h"
#include "settings/SettingsSnapshot.h"
#include "overlay/Ringcast.h"
#include "overlay/ShapedCanvas.h"

#include <QApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

struct Case {
    const char *name;
    int effect;
    int colorMode;
};

constexpr Case kCases[] = {
    {"burst", animation::Burst, 1},    {"fountain", animation::Fountain, 1},
    {"red", animation::Rings, 1},      {"white", animation::Rings, 0},
    {"rainbow", animation::Rings, 2},
};

// One overlay replaying the same animation of one case on every run.
class Scene {
public:
    explicit Scene(const Case &c) : image(200, 200, QImage::Format_ARGB32_Premultiplied)
    {
        settings::Look look;
        look.colorMode = c.colorMode;
        overlay.setLook(look);
        overlay.setRandomGenerator(&random);
        overlay.forceEffect(animation::EffectKind(c.effect));
    }

    void restart()
    {
        random.seed(1);
        overlay.startAnimation(QPoint(100, 100));
    }

    // Renders the full-load frames from the start to the end; `paint` wraps
    // each paint.
    template <typename Paint> int play(Paint paint)
    {
        if (shaped)
            return playShaped(paint);
        restart();
        const std::size_t particles = overlay.particleList().size();
        int frames = 0;
        for (; overlay.animating() && fullLoad(particles); overlay.updateAnimation()) {
            paint([this] { effectpaint::paintBlended(image, overlay.paintState()); });
            ++frames;
        }
        return frames;
    }

    bool shaped = false;

private:
    template <typename Paint> int playShaped(Paint paint)
    {
        restart();
        canvas.forget();
        int frames = 0;
        for (; overlay.animating(); overlay.updateAnimation()) {
            paint([this] { canvas.paint(image, overlay.paintState()); });
            ++frames;
        }
        return frames;
    }

    // No particle has died yet, or the innermost ring is still drawn.
    bool fullLoad(std::size_t particles) const
    {
        if (overlay.effect() != animation::Rings)
            return overlay.particleList().size() == particles;
        return effectpaint::ringRadius(overlay.radius(), overlay.effectiveRadius(), effectpaint::kRingCount - 1) > 0;
    }

    Ringcast overlay;
    QImage image;
    effectpaint::ShapedCanvas canvas;
    QRandomGenerator random;
};

void wallTime(benchmark::State &state, const Case &c)
{
    Scene scene(c);
    int frames = 0;
    for (auto _ : state) {
        std::chrono::duration<double> spent{};
        frames = scene.play([&spent](auto render) {
            const auto start = std::chrono::steady_clock::now();
            render();
            spent += std::chrono::steady_clock::now() - start;
        });
        state.SetIterationTime(spent.count());
    }
    state.counters["frames"] = frames;
}

int countFrames(const char *name)
{
    static const char kShaped[] = "-shaped";
    const std::size_t length = std::strlen(name), suffix = sizeof kShaped - 1;
    const bool shaped = length > suffix && std::strcmp(name + length - suffix, kShaped) == 0;
    for (const Case &c : kCases) {
        if (std::strncmp(c.name, name, shaped ? length - suffix : length + 1) != 0
            || std::strlen(c.name) != (shaped ? length - suffix : length))
            continue;
        Scene scene(c);
        scene.shaped = shaped;
        if (shaped)
            scene.play([](auto render) { render(); });
        const int frames = scene.play([](auto render) {
            CALLGRIND_START_INSTRUMENTATION;
            render();
            CALLGRIND_STOP_INSTRUMENTATION;
        });
        std::printf("frames=%d\n", frames);
        return 0;
    }
    std::fprintf(stderr, "unknown case %s\n", name);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--frames") == 0)
        return countFrames(argv[2]);

    for (const Case &c : kCases)
        benchmark::RegisterBenchmark(c.name, wallTime, c)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
