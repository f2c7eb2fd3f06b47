#!/usr/bin/python3
"""Runs the same benchmarks of two tavrin_bench binaries alternately, each
benchmark in its own process, and prints the median times and their ratio.

    compare.py BASELINE_BIN NEW_BIN [--filter REGEX] [--rounds N]

A round runs every benchmark once with each binary, the baseline first in
even rounds and the new one first in odd rounds, so that a drift of the
machine falls on both alike. speedup is baseline time / new time; memory is
new workBytes / baseline workBytes.
"""
import argparse
import json
import re
import statistics
import subprocess
import sys


def names(binary, pattern):
    out = subprocess.run([binary, '--benchmark_list_tests'], check=True, capture_output=True, text=True).stdout.split()
    # A listed name carries the timing kind, e.g. Call/small/threads:1/real_time;
    # the filter sees the name without it.
    out = [re.sub(r'/(real|manual)_time$', '', n) for n in out]
    return [n for n in out if re.search(pattern, n)]


def run(binary, name):
    pattern = '^' + re.escape(name) + '(/|$)'
    out = subprocess.run([binary, '--benchmark_filter=' + pattern, '--benchmark_format=json'],
                         check=True, capture_output=True, text=True).stdout
    rows = [b for b in json.loads(out)['benchmarks'] if b.get('run_type', 'iteration') == 'iteration']
    if len(rows) != 1 or rows[0].get('error_occurred'):
        sys.exit('%s: %s did not run: %s' % (binary, name, rows[0].get('error_message') if rows else 'no row'))
    return rows[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('baseline')
    parser.add_argument('new')
    parser.add_argument('--filter', default='.')
    parser.add_argument('--rounds', type=int, default=3)
    args = parser.parse_args()
    common = [n for n in names(args.new, args.filter) if n in set(names(args.baseline, args.filter))]
    stage_keys = ['shiftTables_ms', 'initialScores_ms', 'buckets_ms', 'selection_ms']
    print('%-34s %12s %12s %8s  %s' % ('benchmark', 'baseline ms', 'new ms', 'speedup', 'stages (speedup) / memory'))
    for name in common:
        results = {'baseline': [], 'new': []}
        for r in range(args.rounds):
            order = [('baseline', args.baseline), ('new', args.new)]
            for label, binary in (order if r % 2 == 0 else order[::-1]):
                results[label].append(run(binary, name))
        def median(label, key):
            values = [row[key] for row in results[label] if key in row]
            return statistics.median(values) if values else None
        unit = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}[results['new'][0]['time_unit']]
        base, new = median('baseline', 'real_time') * unit, median('new', 'real_time') * unit
        extra = []
        for key in stage_keys:
            b, n = median('baseline', key), median('new', key)
            if b is not None and n is not None and n > 0:
                extra.append('%s %.2fx' % (key[:-3], b / n))
        b, n = median('baseline', 'workBytes'), median('new', 'workBytes')
        if b and n is not None:
            extra.append('memory %.2fx' % (n / b))
        print('%-34s %12.3f %12.3f %7.2fx  %s' % (name, base, new, base / new, ', '.join(extra)), flush=True)


if __name__ == '__main__':
    main()
