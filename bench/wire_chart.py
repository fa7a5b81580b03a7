"""The wire benchmark's chart: each push's time on the stand-in's clock against
its limit (pixel bytes x 8 / clock), from bench_wire's JSON report.

    wire_chart.py bench_wire.json docs/wire-updates.png
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

CASES = [
    ("BM_Wire_display_demo", "whole frame, Display, 8 MHz"),
    ("BM_Wire_full_frame/8000000", "whole frame, Display_area, 8 MHz"),
    ("BM_Wire_full_frame/32000000", "whole frame, Display_area, 32 MHz"),
    ("BM_Wire_full_frame/62500000", "whole frame, Display_area, 62.5 MHz"),
    ("BM_Wire_clock_second/2", "clock, a new day, 8 MHz"),
    ("BM_Wire_clock_second/1", "clock, a new hour, 8 MHz"),
    ("BM_Wire_clock_second/0", "clock, a plain second, 8 MHz"),
    ("BM_Wire_sprite/8000000", "sprite step, 8 MHz"),
    ("BM_Wire_sprite/62500000", "sprite step, 62.5 MHz"),
    ("BM_Wire_one_pixel", "1-pixel change, 8 MHz"),
]


def main():
    source, chart = sys.argv[1], sys.argv[2]
    with open(source) as f:
        report = json.load(f)
    runs = {}
    for b in report["benchmarks"]:
        if b.get("run_type", "iteration") == "iteration":
            runs.setdefault(b["run_name"], b)
    cases = [(runs[name], label) for name, label in CASES if name in runs]
    if not cases:
        sys.exit("wire_chart.py: no wire benchmark in " + source)
    cases.reverse()
    labels = [label for _, label in cases]
    wire = [run["wire_ms"] for run, _ in cases]
    limit = [run["limit_ms"] for run, _ in cases]
    fig, ax = plt.subplots(figsize=(10, 5.2), dpi=100)
    rows = range(len(cases))
    ax.barh(rows, wire, color="#4c78a8", label="on the wire (stand-in's clock)")
    ax.scatter(limit, rows, marker="|", s=300, color="#e45756", zorder=3, label="limit: pixel bytes x 8 / clock")
    for row, (run, _) in zip(rows, cases):
        ax.text(run["wire_ms"] * 1.15, row, "%d B, %d transfers, %.0f frames/s" % (run["bytes"], run["transfers"],
                                                                                 run["frames_per_s"]),
                va="center", fontsize=8)
    ax.set_yticks(list(rows))
    ax.set_yticklabels(labels, fontsize=9)
    ax.set_xscale("log")
    ax.set_xlim(min(min(wire), min(limit)) / 2, max(wire) * 800)
    ax.set_xlabel("milliseconds a push (log scale)")
    ax.set_title("Pushes on the wire: bytes x 8 / clock, no gaps between transfers")
    ax.legend(loc="lower right", fontsize=8)
    fig.tight_layout()
    fig.savefig(chart)


if __name__ == "__main__":
    main()
