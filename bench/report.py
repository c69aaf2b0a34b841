#!/usr/bin/env python3
"""Turns the benchmark results (RESULTS/*.json, written by scripts/bench.sh)
into the Markdown tables of bench/README.md, with each target and whether
this run met it.

    report.py RESULTS
"""

import json
import os
import sys


def load(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def fastest(bench_json):
    """The lowest CPU time per benchmark over its repetitions (the least
    disturbed run on a shared machine), in ns, with its bytes per second."""
    best = {}
    for b in bench_json.get("benchmarks", []):
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"]
        if name not in best or b["cpu_time"] < best[name]["cpu_time"]:
            best[name] = b
    return best


def met(ok):
    return "met" if ok else "**missed**"


def emulator_table(folder):
    data = load(folder, "emulator.json")
    if not data:
        return []
    best = fastest(data)
    rows = ["| stream | tarvik, con_echo as the program runs it | libvterm, same stream in CSI form | "
            "tarvik / libvterm (time for the same text) | target 2x |",
            "|---|---|---|---|---|"]
    for stream, ours, peer in (("plain text with line feeds", "BM_ProgramEchoPlainText", "BM_VtermPlainText"),
                               ("short runs between cursor addresses", "BM_ProgramEchoAddressedRuns",
                                "BM_VtermAddressedRuns")):
        if ours not in best or peer not in best:
            continue
        o, p = best[ours], best[peer]
        ratio = p["cpu_time"] / o["cpu_time"]
        rows.append("| %s | %.1f ms, %.1f MB/s | %.1f ms, %.1f MB/s | %.2fx | %s |" % (
            stream, o["cpu_time"] / 1e6, o["bytes_per_second"] / 1e6, p["cpu_time"] / 1e6,
            p["bytes_per_second"] / 1e6, ratio, met(ratio >= 2.0)))
    rx = load(folder, "receive_path.json")
    if rx:
        for name, b in fastest(rx).items():
            rows.append("| whole receive path under a flood (%s) | %.1f MB/s | | | |" % (
                name.split("/", 1)[1], b["bytes_per_second"] / 1e6))
    return rows


def by_program(data):
    return {r["program"]: r for r in data["results"] if "error" not in r}


def flood_table(folder):
    data = load(folder, "flood.json")
    if not data:
        return []
    res = by_program(data)
    others = load(folder, "flood_others.json")
    if others:
        for name, r in by_program(others).items():
            res.setdefault(name, r)
    rows = ["| program | runs | MiB/s | CPU s per MiB (program + tmux) | program CPU s | tmux CPU s | "
            "XOFFs | capture complete |", "|---|---|---|---|---|---|---|---|"]
    for name in ("tarvik", "picocom", "tio", "minicom"):
        r = res.get(name)
        if not r:
            continue
        complete = "yes" if r["capture_exact"] else ("every line, line ends rewritten" if r["capture_missing_lines"] == 0
                                                     else "%d lines missing" % r["capture_missing_lines"])
        rows.append("| %s | %d | %.2f | %.3f | %.2f | %.2f | %d | %s |" % (
            name, r.get("runs", 1), r["mib_per_s"], r["cpu_s_per_mib"], r["cpu_program_s"], r["cpu_tmux_s"],
            r["xoffs"], complete))
    if "tarvik" in res and "picocom" in res:
        t, p = res["tarvik"], res["picocom"]
        rows.append("")
        rows.append("Target: at least picocom's bytes per second (%.2fx: %s), at less CPU per MB (%.2fx: %s), "
                    "every byte in the capture file (%s)." % (
                        t["mib_per_s"] / p["mib_per_s"], met(t["mib_per_s"] >= p["mib_per_s"]),
                        t["cpu_s_per_mib"] / p["cpu_s_per_mib"], met(t["cpu_s_per_mib"] < p["cpu_s_per_mib"]),
                        met(t["capture_exact"])))
    return rows


def memory_table(folder):
    data = load(folder, "memory.json") or load(folder, "flood.json")
    if not data:
        return []
    res = by_program(data)
    linked = {"tarvik": "tarvik, shared libraries (the package)", "tarvik-static": "tarvik, static (TARVIK_STATIC)"}
    rows = ["| program | runs | peak resident KiB (boot and flood) | resident early in the flood | at its end | "
            "highest during it |", "|---|---|---|---|---|---|"]
    for name in ("tarvik", "tarvik-static", "picocom"):
        r = res.get(name)
        if r:
            rows.append("| %s | %d | %d | %d | %d | %d |" % (linked.get(name, name), r.get("runs", 1),
                                                            r["peak_rss_kib"], r["rss_first_kib"],
                                                            r["rss_last_kib"], r["rss_max_during_kib"]))
    p = res.get("picocom")
    for name in ("tarvik", "tarvik-static"):
        t = res.get(name)
        if t and p:
            ratio = t["peak_rss_kib"] / p["peak_rss_kib"]
            flat = t["rss_max_during_kib"] - t["rss_first_kib"]
            rows.append("")
            rows.append("Target for %s: at most 2x picocom's peak (%.2fx: %s) and flat over the flood "
                        "(grew %d KiB: %s)." % (linked[name], ratio, met(ratio <= 2.0), flat, met(flat <= 64)))
    return rows


def idle_table(folder):
    data = load(folder, "idle.json")
    if not data:
        return []
    rows = ["| program | while | CPU s (program) | CPU s (tmux) | over s | wake-ups per s | per tick | target |",
            "|---|---|---|---|---|---|---|---|"]
    for r in data["results"]:
        if "error" in r:
            continue
        if r["case"] == "idle":
            target = met(r["wakeups_per_s"] < 0.5) if r["program"] == "tarvik" else ""
        else:
            target = met(r["wakeups_per_tick"] <= 1.02)
        what = {"idle": "nothing waits on time", "script-delay": "a script waits out its delay",
                "send-no-echo": "a file send waits for an echo"}[r["case"]]
        rows.append("| %s | %s | %.2f | %.2f | %.1f | %.2f | %.3f | %s |" % (
            r["program"], what, r["cpu_program_s"], r["cpu_tmux_s"], r["seconds"], r["wakeups_per_s"],
            r["wakeups_per_tick"], target))
    return rows


def round_ratios(program, peer):
    """Each round's median over the peer's in the same round: how far the
    rounds spread, and how many were at or under the peer's."""
    mine, theirs = program.get("round_medians_ms", []), peer.get("round_medians_ms", [])
    ratios = sorted(a / b for a, b in zip(mine, theirs) if b > 0)
    if len(ratios) < 2:
        return ""
    at_or_under = sum(1 for x in ratios if x <= 1.0)
    return " (round by round %.2fx to %.2fx, middle %.2fx, %d of %d at or under)" % (
        ratios[0], ratios[-1], ratios[len(ratios) // 2], at_or_under, len(ratios))


def keys_table(folder):
    data = load(folder, "keys.json")
    if not data:
        return []
    rows = ["| program | rounds | keys | lost | median ms | 99th percentile ms | slowest ms | target |",
            "|---|---|---|---|---|---|---|---|"]
    res = by_program(data)
    for r in data["results"]:
        if "error" in r:
            continue
        target = ""
        if r["program"] == "tarvik":
            target = met(r["median_ms"] < 1.0 and r["p99_ms"] < 5.0 and r["lost"] == 0)
            if "picocom" in res:
                ratio = r["median_ms"] / res["picocom"]["median_ms"]
                target += "; median %.2fx picocom's: %s" % (ratio, met(ratio <= 1.0))
                target += round_ratios(r, res["picocom"])
        rows.append("| %s | %d | %d | %d | %.3f | %.3f | %.3f | %s |" % (
            r["program"], r.get("rounds", 1), r["keys"], r["lost"], r["median_ms"], r["p99_ms"], r["max_ms"],
            target))
    return rows


def first_screen_table(folder):
    data = load(folder, "first_screen.json")
    if not data:
        return []
    programs = data["programs"]
    rows = ["| program | starts | median ms | 90th percentile ms | target 1.5x picocom |",
            "|---|---|---|---|---|"]
    picocom = programs.get("picocom", {}).get("median_ms")
    for name, r in programs.items():
        target = ""
        if name == "tarvik" and picocom:
            ratio = r["median_ms"] / picocom
            target = "%.2fx: %s" % (ratio, met(ratio <= 1.5))
        rows.append("| %s | %d | %.2f | %.2f | %s |" % (name, r["runs"], r["median_ms"], r["p90_ms"], target))
    return rows


def flash_table(folder):
    data = load(folder, "flash.json")
    if not data:
        return []
    r = data["results"][0]
    rows = ["| measured | load time s | wire time s | over the wire time | target 2 % | program CPU s | "
            "wake-ups | CPU target 0.5 s (57600, pty) |",
            "|---|---|---|---|---|---|---|---|",
            "| virtual clock, timed in-process link (flash_load), 57600 baud | %.3f | %.3f | %.2f %% | %s | | | |" % (
                r["virtual_load_s"], r["wire_s"], r["virtual_over_wire_pct"],
                met(r["virtual_over_wire_pct"] <= 2.0))]
    for line in r.get("lines", []):
        what = {"built-in": "built-in board, its line paced by the host clock",
                "line-rate pty": "tarvik-board --line-rate on a pty"}[line["line"]]
        cpu_target = ""
        if line["line"] == "line-rate pty" and line["baud"] == 57600 and "cpu_s" in line:
            cpu_target = met(line["cpu_s"] <= 0.5)
        rows.append("| real time, %s, %d baud (median of %d) | %.3f | %.3f | %.2f %% | %s | %s | %s | %s |" % (
            what, line["baud"], line["runs"], line["load_s"], line["wire_s"], line["over_wire_pct"],
            met(line["over_wire_pct"] <= 2.0), "%.2f" % line["cpu_s"] if "cpu_s" in line else "",
            "%d" % line["wakeups"] if "wakeups" in line else "", cpu_target))
    return rows


def network_table(folder):
    data = load(folder, "network.json")
    if not data:
        return []
    rows = ["| line | load time s (median of runs) | wire time s | over the wire time | target 5 % |",
            "|---|---|---|---|---|"]
    for r in data["results"]:
        target = met(abs(r["over_wire_pct"]) <= 5.0) if r["line"] == "ser2net" else ""
        rows.append("| %s | %.3f (%d) | %.3f | %.2f %% | %s |" % ({
            "pty": "tarvik-board's pty, direct",
            "ser2net": "the same pty through ser2net (RFC 2217, loopback, chardelay off)",
            "ser2net-chardelay": "the same through ser2net with its default chardelay"}[r["line"]],
            r["load_s"], r["runs"], r["wire_s"], r["over_wire_pct"], target))
    return rows


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build-bench/results"
    cores = None
    for name in ("flood.json", "idle.json", "keys.json", "flash.json", "memory.json", "network.json"):
        d = load(folder, name)
        if d:
            cores = d.get("cores")
            break
    print("Machine: %s cores.\n" % (cores or os.cpu_count()))
    for title, table in (("Emulator throughput", emulator_table), ("Flood to the host terminal", flood_table),
                         ("Memory", memory_table), ("Idle CPU", idle_table), ("Key to wire", keys_table),
                         ("First screen on a pty", first_screen_table),
                         ("FLASH load", flash_table), ("FLASH load through ser2net", network_table)):
        rows = table(folder)
        if rows:
            print("### %s\n" % title)
            print("\n".join(rows))
            print()


if __name__ == "__main__":
    main()
