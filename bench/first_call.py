"""The first call of a Python process against the calls after it.

Runs tavrin.learn a few times in one process on one set of large random maps
(by default 200 images x 16 orientations of 300 x 300, half size 15, step 3,
40 elements: 2.3 GB of maps) and prints, for each call, its wall time, its
user and system time and its minor page faults, split into the call as a
whole and the core's run. --idle waits that many seconds before each call:
a virtual machine whose host takes back the memory a guest frees (free page
reporting) makes memory that has been free for a few seconds as slow to
touch again as memory never touched.

    build/py/venv/bin/python bench/first_call.py [--calls 4] [--idle 0]
"""
import argparse
import resource
import time
import warnings

import numpy as np

import tavrin
from tavrin import _learn


def usage():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return time.perf_counter(), r.ru_utime, r.ru_stime, r.ru_minflt


def spent(before, after):
    wall, user, system, faults = (b - a for a, b in zip(before, after))
    return f"{wall:6.2f} s wall, {user:6.2f} s user, {system:5.2f} s system, {faults:7d} faults"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=4)
    parser.add_argument("--idle", type=float, default=0.0, help="seconds to wait before each call")
    parser.add_argument("--images", type=int, default=200)
    parser.add_argument("--size", type=int, default=300)
    args = parser.parse_args()

    num_orient, h = 16, 15
    rng = np.random.default_rng(1)
    responses = rng.random((args.images, num_orient, args.size, args.size))
    factor = np.ones((4 * h + 1, 4 * h + 1))
    factor[h:3 * h + 1, h:3 * h + 1] = 0
    inhibition = np.broadcast_to(factor, (num_orient, num_orient, 4 * h + 1, 4 * h + 1))
    symbols = rng.random((num_orient, 2 * h + 1, 2 * h + 1))
    params = dict(half_size=h, location_shift_limit=4, orient_shift_limit=1, subsample_step=3, num_element=40,
                  saturation=6, likelihood_mode=1, threshold=0.01, num_bucket=100, deformed_draw_count=40)

    core = _learn._core.learn
    core_usage = []

    def timed_core(*a, **k):
        before = usage()
        out = core(*a, **k)
        core_usage.append((before, usage()))
        return out

    _learn._core.learn = timed_core
    print(f"maps: {responses.nbytes / 1e9:.1f} GB, threads: {_learn._core.default_thread_count()}")
    try:
        for call in range(args.calls):
            time.sleep(args.idle)
            before = usage()
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", tavrin.CandidatesExhausted)
                tavrin.learn(responses, inhibition, symbols, **params)
            after = usage()
            print(f"call {call}: {spent(before, after)}   core: {spent(*core_usage[-1])}", flush=True)
    finally:
        _learn._core.learn = core


if __name__ == "__main__":
    main()
