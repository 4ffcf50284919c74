// Playback through load: six generated FLAC stems decoded, mixed through the 14-filter EQ and the limiter,
// played in real time into the null output while twice as many busy threads as this process may use
// cores keep every core busy. Real-time priority is refused (as on a desktop without rtkit set up for the
// user) or granted (the stand-in broker does what rtkit does: round-robin priority 10 and a capped
// real-time budget). Prints the output's own count of dropouts (silence played for want of mixed audio),
// the longest of them, and the same engine's count over the same span on an idle machine as the
// reference measured in the same run. Witness threads at real-time priority, one per processor, wake
// every millisecond and report the longest time the machine itself kept one from running (a virtual
// machine's host can stop a processor, or all of them; no priority helps the output then, only the
// mixer's lead). Away from normal speed (--speed) the mixer also runs the time stretcher.
//
//   output_soak [--seconds=300] [--realtime=refused|granted] [--load=<threads>] [--ui=active|idle]
//               [--reference-seconds=30] [--speed=1.0]
#include "Core/AppActivity.h"
#include "Engine/NullAudioOutput.h"
#include "Engine/StemEngine.h"
#include "Platform/Realtime.h"
#include "SixStems.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

struct Options {
    int seconds = 300;
    int referenceSeconds = 30;
    bool realtime = false;
    int load = 0; // busy threads; 0: twice the cores this process may use
    bool uiActive = true;
    double speed = 1.0;
};

bool value(const char *arg, const char *name, std::string &out) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    out = arg + n + 1;
    return true;
}

Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string v;
        if (value(argv[i], "--seconds", v))
            o.seconds = std::max(1, std::stoi(v));
        else if (value(argv[i], "--reference-seconds", v))
            o.referenceSeconds = std::max(0, std::stoi(v));
        else if (value(argv[i], "--realtime", v))
            o.realtime = v == "granted";
        else if (value(argv[i], "--load", v))
            o.load = std::max(0, std::stoi(v));
        else if (value(argv[i], "--ui", v))
            o.uiActive = v != "idle";
        else if (value(argv[i], "--speed", v))
            o.speed = StemEngine::clampSpeed(std::strtod(v.c_str(), nullptr));
        else
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
    }
    return o;
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return int(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

// What rtkit does for a thread it accepts.
bool grantLikeTheBroker() {
    rlimit lim{200'000, 200'000}; // the broker's default real-time budget, in microseconds
    setrlimit(RLIMIT_RTTIME, &lim);
    sched_param p{};
    p.sched_priority = 10;
    return sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &p) == 0;
}

struct Busy {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    explicit Busy(int n) {
        for (int i = 0; i < n; ++i)
            threads.emplace_back([this] {
                volatile double x = 1.0;
                while (!stop.load(std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        x = x * 1.0000001 + 1e-9;
            });
    }
    ~Busy() {
        stop = true;
        for (auto &t : threads)
            t.join();
    }
};

// One thread per usable processor, pinned to it, wakes every millisecond at real-time priority (asked of
// the kernel directly, whatever the engine's broker says) and keeps how late it woke: the host of a
// virtual machine may stop one processor, or all of them, and no priority inside helps then.
struct Witness {
    struct Cpu {
        qint64 longestNs = 0;
        int over50 = 0, over100 = 0;
    };
    std::atomic<bool> stop{false};
    std::atomic<bool> realtime{true};
    std::vector<Cpu> cpus;
    std::vector<std::thread> threads;
    Witness() {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        std::vector<int> ids;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                ids.push_back(c);
        cpus.resize(ids.size());
        std::atomic<int> started{0};
        for (size_t k = 0; k < ids.size(); ++k)
            threads.emplace_back([this, &started, cpu = ids[k], &mine = cpus[k]] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                sched_param p{};
                p.sched_priority = 20;
                if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) != 0)
                    realtime = false;
                ++started;
                QElapsedTimer t;
                t.start();
                qint64 last = t.nsecsElapsed();
                while (!stop.load(std::memory_order_relaxed)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    const qint64 now = t.nsecsElapsed();
                    const qint64 late = now - last - 1'000'000;
                    mine.longestNs = std::max(mine.longestNs, late);
                    mine.over50 += late > 50'000'000;
                    mine.over100 += late > 100'000'000;
                    last = now;
                }
            });
        while (started < int(ids.size()))
            std::this_thread::yield();
    }
    // Ends the witness; its figures may be read from then on.
    void finish() {
        stop = true;
        for (auto &t : threads)
            if (t.joinable())
                t.join();
    }
    ~Witness() { finish(); }
    // The most any one processor shows.
    Cpu worst() const {
        Cpu w;
        for (const Cpu &c : cpus) {
            w.longestNs = std::max(w.longestNs, c.longestNs);
            w.over50 = std::max(w.over50, c.over50);
            w.over100 = std::max(w.over100, c.over100);
        }
        return w;
    }
};

struct Result {
    StemEngine::Dropouts dropouts;
    double heardSeconds = 0;
    qint64 leadMs = 0;
};

Result play(bench::SixStems &stems, int seconds, qint64 token, double speed) {
    auto engine =
        std::make_unique<StemEngine>(std::weak_ptr<StemEngineListener>(), std::make_unique<NullAudioOutput>());
    engine->setSpeed(speed);
    engine->setEqParams(bench::SixStems::eq());
    engine->setMix(bench::SixStems::mix());
    engine->load(stems.session(token), true);
    QElapsedTimer started;
    started.start();
    while (!engine->playing() && started.elapsed() < 60'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const qint64 from = engine->positionMs();
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < qint64(seconds) * 1000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QCoreApplication::processEvents(); // the engine's events (its dropout log) land here
    }
    Result r;
    r.heardSeconds = double(engine->positionMs() - from) / 1000.0 / speed; // in play time
    r.dropouts = engine->dropouts();
    r.leadMs = engine->leadMs();
    std::printf("  real-time priority: %s\n", engine->realtime() ? "granted" : "refused");
    return r;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const Options o = parse(argc, argv);
    const int cores = usableCores();
    const int load = o.load > 0 ? o.load : 2 * cores;
    Realtime::setBroker(o.realtime ? std::function<bool()>(grantLikeTheBroker)
                                   : std::function<bool()>([] { return false; }));
    AppActivity::setPhone(o.uiActive);

    std::printf("output soak: six stems, %d s, real-time %s, %d busy threads on %d cores, window %s, speed %.2f\n",
                o.seconds, o.realtime ? "granted" : "refused", load, cores, o.uiActive ? "shown" : "hidden", o.speed);
    std::fflush(stdout);
    bench::SixStems stems(int(std::ceil((o.seconds + std::max(o.referenceSeconds, 0)) * o.speed)) + 30);

    Result reference;
    if (o.referenceSeconds > 0) {
        std::printf("reference, idle machine (%d s):\n", o.referenceSeconds);
        reference = play(stems, o.referenceSeconds, 1, o.speed);
        std::printf("  dropouts %lld, longest gap %lld ms, %.1f s heard\n", (long long)reference.dropouts.count,
                    (long long)reference.dropouts.longestMs, reference.heardSeconds);
        std::fflush(stdout);
    }
    std::printf("under load (%d s):\n", o.seconds);
    std::fflush(stdout);
    Result loaded;
    qint64 machineStallMs = 0;
    {
        Busy busy(load);
        Witness witness;
        loaded = play(stems, o.seconds, 2, o.speed);
        witness.finish();
        const Witness::Cpu w = witness.worst();
        machineStallMs = w.longestNs / 1'000'000;
        std::printf("  machine stalls seen by %s witnesses, one per processor: longest %lld ms; on the worst "
                    "processor %d over 50 ms, %d over 100 ms\n",
                    witness.realtime ? "real-time" : "normal-priority", (long long)machineStallMs, w.over50, w.over100);
    }
    std::printf("  dropouts %lld, longest gap %lld ms, %.1f s heard, lead at the end %lld ms\n",
                (long long)loaded.dropouts.count, (long long)loaded.dropouts.longestMs, loaded.heardSeconds,
                (long long)loaded.leadMs);
    std::printf("underruns_under_load=%lld longest_gap_ms=%lld reference_underruns=%lld heard_over_wall=%.4f "
                "longest_machine_stall_ms=%lld\n",
                (long long)loaded.dropouts.count, (long long)loaded.dropouts.longestMs,
                (long long)reference.dropouts.count, loaded.heardSeconds / double(o.seconds),
                (long long)machineStallMs);
    return loaded.dropouts.count == 0 ? 0 : 1;
}
