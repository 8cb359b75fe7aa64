#!/usr/bin/env python3
"""Times sonivex-render side by side with the tools people would pick instead.

Peers, where installed: sox with two shelving biquads, and Calf's Bass
Enhancer, Exciter and Haas Stereo Enhancer one after another through lv2file
(the nearest thing to the three stages). Each is run as a whole process on one
generated 60 s 16-bit stereo file, with free cores and on one core
(taskset -c 0); a 0.1 s file measures start-up.

Method: alternating runs. Every round runs each command once, the order
rotated from round to round, so that a slow spell of a shared machine falls on
all of them alike; a ratio's min and max are those of the rounds' own pairs
(the two commands of one round), its value the ratio of the medians. Wall
time is taken around the process; CPU time (user + system) is the kernel's
count for it and for everything it waited for.

    tools/compare-speed.sh [BIN_DIR]   (default build/native/bin; RUNS=11, at least 11)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CALF = "http://calf.sourceforge.net/plugins/"


def run_once(steps):
    """Runs the steps (argv lists) one after another; returns (wall, cpu) seconds."""
    wall = cpu = 0.0
    for argv in steps:
        with open(os.devnull, "wb") as null:
            start = time.perf_counter()
            pid = os.posix_spawnp(argv[0], argv, os.environ,
                                  file_actions=[(os.POSIX_SPAWN_DUP2, null.fileno(), 1),
                                                (os.POSIX_SPAWN_DUP2, null.fileno(), 2)])
            _, status, usage = os.wait4(pid, 0)
            wall += time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("compare-speed: %s failed" % " ".join(argv))
        cpu += usage.ru_utime + usage.ru_stime
    return wall, cpu


def measure(commands, rounds):
    """commands: name -> steps. Returns name -> list of (wall, cpu), one per round."""
    names = list(commands)
    times = {n: [] for n in names}
    for r in range(rounds):
        for i in range(len(names)):
            name = names[(r + i) % len(names)]
            times[name].append(run_once(commands[name]))
        print(".", end="", file=sys.stderr, flush=True)
    print(file=sys.stderr)
    return times


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/native/bin"
    rounds = max(11, int(os.environ.get("RUNS", "11")))
    render = os.path.join(bin_dir, "sonivex-render")
    democlip = os.path.join(bin_dir, "sonivex-democlip")
    if not os.access(render, os.X_OK):
        sys.exit("compare-speed: %s not found (run make native first)" % render)
    one_core = ["taskset", "-c", "0"] if shutil.which("taskset") else None
    have_sox = shutil.which("sox") is not None
    have_calf = False
    if shutil.which("lv2file"):
        listed = subprocess.run(["lv2file", "-l"], capture_output=True, text=True).stdout
        have_calf = all(CALF + p in listed for p in ("BassEnhancer", "Exciter", "HaasEnhancer"))

    work = tempfile.mkdtemp(prefix="sonivex-speed.")
    try:
        long_in = os.path.join(work, "in.wav")
        short_in = os.path.join(work, "short.wav")
        subprocess.run([democlip, "--seconds", "60", long_in], check=True, capture_output=True)
        subprocess.run([democlip, "--seconds", "0.1", short_in], check=True, capture_output=True)
        out = lambda name: os.path.join(work, name)

        def sonivex(inp, *extra):
            return [[render, "--quiet", *extra, inp, out("sonivex.wav")]]

        def sox(inp):
            return [["sox", inp, out("sox.wav"), "bass", "+6", "treble", "+3"]]

        calf = [["lv2file", "-i", long_in, "-o", out("calf1.wav"), CALF + "BassEnhancer"],
                ["lv2file", "-i", out("calf1.wav"), "-o", out("calf2.wav"), CALF + "Exciter"],
                ["lv2file", "-i", out("calf2.wav"), "-o", out("calf3.wav"), CALF + "HaasEnhancer"]]
        pin = lambda steps: [one_core + s for s in steps]

        commands = {"sonivex": sonivex(long_in), "sonivex --block 1": sonivex(long_in, "--block", "1")}
        if have_sox:
            commands["sox"] = sox(long_in)
        if have_calf:
            commands["calf chain"] = calf
        if one_core:
            commands["sonivex, one core"] = pin(sonivex(long_in))
            if have_sox:
                commands["sox, one core"] = pin(sox(long_in))
            if have_calf:
                commands["calf chain, one core"] = pin(calf)
        startup = {"sonivex, 0.1 s file": sonivex(short_in)}
        if have_sox:
            startup["sox, 0.1 s file"] = sox(short_in)

        print("compare-speed: %d rounds on a 60 s file, %d commands" % (rounds, len(commands)),
              file=sys.stderr)
        times = measure(commands, rounds)
        print("compare-speed: %d rounds on a 0.1 s file" % (3 * rounds), file=sys.stderr)
        times.update(measure(startup, 3 * rounds))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    cores = len(os.sched_getaffinity(0))
    print("Whole processes, %d rounds (%d for the 0.1 s file); %d cores usable, load %.1f at the end"
          % (rounds, 3 * rounds, cores, os.getloadavg()[0]))
    print()
    print("| command | wall median | min | max | CPU median |")
    print("|---|---:|---:|---:|---:|")
    for name, t in times.items():
        walls = [w for w, _ in t]
        print("| %s | %.4f s | %.4f | %.4f | %.4f s |"
              % (name, statistics.median(walls), min(walls), max(walls),
                 statistics.median([c for _, c in t])))
    print()
    print("| measure | ratio | min | max | goal |")
    print("|---|---:|---:|---:|---|")

    def ratio(label, a, b, goal, cpu=False):
        if a not in times or b not in times:
            return
        k = 1 if cpu else 0
        pairs = [x[k] / y[k] for x, y in zip(times[a], times[b]) if y[k] > 0]
        value = statistics.median([x[k] for x in times[a]]) / statistics.median([y[k] for y in times[b]])
        print("| %s | %.2f | %.2f | %.2f | %s |" % (label, value, min(pairs), max(pairs), goal))

    ratio("renderer vs sox, wall, free cores", "sonivex", "sox", "at most 0.6")
    ratio("the same, both on one core", "sonivex, one core", "sox, one core", "at most 0.8")
    ratio("CPU time vs sox (free cores)", "sonivex", "sox", "at most 1.0", cpu=True)
    ratio("CPU time vs sox, both on one core", "sonivex, one core", "sox, one core", "", cpu=True)
    ratio("renderer vs Calf chain, wall, free cores", "sonivex", "calf chain", "")
    ratio("the same, both on one core", "sonivex, one core", "calf chain, one core", "")
    ratio("CPU time vs Calf chain", "sonivex", "calf chain", "", cpu=True)
    ratio("`--block 1` vs default", "sonivex --block 1", "sonivex", "at most 1.3")
    ratio("start-up on a 0.1 s file vs sox, wall", "sonivex, 0.1 s file", "sox, 0.1 s file", "at most 1.3")
    ratio("start-up on a 0.1 s file vs sox, CPU", "sonivex, 0.1 s file", "sox, 0.1 s file", "", cpu=True)


if __name__ == "__main__":
    main()
