// The simulated picture's cost: a frame drawn and encoded at the main
// stream's size and at the page's preview size, beside its floor (the JPEG
// encoding of the same frame alone: what any picture must cost), the frames
// from a setting to the first frame that shows it, and the memory a
// channel's picture holds. scripts/bench prints the table.
//
//   bench_picture [Google Benchmark flags]   wall time (one thread, one core)
//   bench_picture --facts                    latency and memory, as TSV

#include <malloc.h>
#include <stdio.h>
#include <string.h>

#include <benchmark/benchmark.h>

#include "sensorcontroller/sim/Picture.h"
#include "sensorcontroller/sim/SensorDllSim.h"

namespace {

struct Size {
    const char* name;
    int width;
    int height;
    int fps;
};
// The box camera's main stream (the largest of the sample profiles) and the page's preview.
const Size kSizes[] = {{"main-2688x1520", 2688, 1520, 30}, {"preview-640x362", 640, 362, 30}};

sensordll_sim::ProcessorState dayState()
{
    sensordll_sim::reset();
    sensordll_sim::ProcessorState state;
    sensordll_sim::copyState(0, state);
    state.values[2528] = 1;  // the standard gamma, as the profiles start
    return state;
}

sensorpicture::Format formatOf(const Size& size)
{
    sensorpicture::Format format;
    format.width = size.width;
    format.height = size.height;
    format.fps = size.fps;
    return format;
}

void renderAndEncode(benchmark::State& bm, const Size& size)
{
    sensordll_sim::ProcessorState state = dayState();
    sensorpicture::Picture picture(0, formatOf(size));
    sensorpicture::Frame frame;
    std::vector<uint8_t> jpeg;
    std::string error;
    sensorpicture::Clock clock;
    uint64_t number = 0;
    picture.renderState(state, number++, 0, clock, frame);  // the scene is drawn once per size
    for (auto _ : bm) {
        picture.renderState(state, number++, 0, clock, frame);
        sensorpicture::encodeJpeg(frame, 85, jpeg, error);
        benchmark::DoNotOptimize(jpeg.data());
    }
    bm.counters["fps"] = benchmark::Counter(static_cast<double>(bm.iterations()), benchmark::Counter::kIsRate);
    bm.counters["stream_fps"] = size.fps;
}

void encodeOnly(benchmark::State& bm, const Size& size)
{
    sensordll_sim::ProcessorState state = dayState();
    sensorpicture::Picture picture(0, formatOf(size));
    sensorpicture::Frame frame;
    sensorpicture::Clock clock;
    picture.renderState(state, 0, 0, clock, frame);
    std::vector<uint8_t> jpeg;
    std::string error;
    for (auto _ : bm) {
        sensorpicture::encodeJpeg(frame, 85, jpeg, error);
        benchmark::DoNotOptimize(jpeg.data());
    }
    bm.counters["fps"] = benchmark::Counter(static_cast<double>(bm.iterations()), benchmark::Counter::kIsRate);
}

double meanLuma(const sensorpicture::Frame& f)
{
    double sum = 0;
    for (size_t i = 0; i + 2 < f.rgb.size(); i += 3)
        sum += 0.299 * f.rgb[i] + 0.587 * f.rgb[i + 1] + 0.114 * f.rgb[i + 2];
    return sum / (f.rgb.size() / 3);
}

// Frames after a change until one shows it: brightness through the
// processor's own call (direct), and a halved light level under automatic
// exposure (until the picture is back within 1 % of its level).
void facts()
{
    const Size& size = kSizes[1];
    sensorpicture::Clock clock;
    {
        sensordll_sim::reset();
        sensordll_sim::setValue(0, 2528, 1);
        sensorpicture::Picture picture(0, formatOf(size));
        sensorpicture::Frame frame;
        uint64_t n = 0;
        picture.render(n++, 0, clock, frame);
        const double before = meanLuma(frame);
        s32 brightness = 80;
        ia_ioctrl_v2(0, static_cast<ia_cmd_e>(34), IA_CMD_OPT_SET, &brightness);
        int frames = 0;
        do {
            picture.render(n++, 0, clock, frame);
            ++frames;
        } while (meanLuma(frame) < before + 5 && frames < 100);
        printf("latency\tbrightness\t%d\n", frames);

        picture.render(n + 200, 0, clock, frame);
        n += 201;
        const double settled = meanLuma(frame);
        sensordll_sim::setLightLevel(0, 45);
        frames = 0;
        double now = 0;
        do {
            picture.render(n++, 0, clock, frame);
            ++frames;
            now = meanLuma(frame);
        } while ((now < settled * 0.99 || now > settled * 1.01) && frames < 200);
        printf("latency\tauto-exposure\t%d\n", frames);
    }
    for (const Size& s : kSizes) {
        struct mallinfo2 before = mallinfo2();
        {
            sensordll_sim::ProcessorState state = dayState();
            sensorpicture::Picture picture(0, formatOf(s));
            sensorpicture::Frame frame;
            picture.renderState(state, 0, 0, clock, frame);
            picture.renderState(state, 1, 640, clock, frame);  // and the preview beside it, as a page asks
            struct mallinfo2 during = mallinfo2();
            printf("memory\t%s\t%.1f\n", s.name, (during.uordblks + during.hblkhd - before.uordblks - before.hblkhd) / 1048576.0);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && 0 == strcmp(argv[1], "--facts")) {
        facts();
        return 0;
    }
    for (const Size& size : kSizes) {
        benchmark::RegisterBenchmark((std::string("picture/frame/") + size.name).c_str(),
                                     [size](benchmark::State& bm) { renderAndEncode(bm, size); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("picture/floor/") + size.name).c_str(),
                                     [size](benchmark::State& bm) { encodeOnly(bm, size); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
