"""tavrin.learn: a small call worked out by hand (the same as the C++
end-to-end test, without the values that test puts into the sketch and the
scores beforehand), bad inputs, and inputs left as they were."""
import concurrent.futures
import math
import os
import signal
import subprocess
import sys
import threading
import time
import warnings

import numpy as np
import pytest

import tavrin
from tavrin import _core


def map_of(pixels, size=8):
    """An 8 x 8 map holding the given (x, y, value), x and y from 1."""
    m = np.zeros((size, size))
    for x, y, v in pixels:
        m[x - 1, y - 1] = v
    return m


def hand_worked_inputs():
    responses = np.zeros((2, 2, 8, 8))
    responses[0, 0] = map_of([(4, 4, 3), (2, 4, 1)])
    responses[0, 1] = map_of([(5, 5, 2), (7, 5, 1)])
    responses[1, 0] = map_of([(5, 4, 5), (7, 6, 1)])
    responses[1, 1] = map_of([(5, 4, 2), (3, 2, 1)])
    # Same orientation: 0 on the 3 x 3 core, 0.5 on the ring around it.
    # Other orientation: 0 at the centre only, 1 elsewhere.
    same = np.full((5, 5), 0.5)
    same[1:4, 1:4] = 0
    other = np.ones((5, 5))
    other[2, 2] = 0
    inhibition = np.array([[same, other], [other, same]])
    # Symbol 0 is a bar 1 2 1 down its middle column, symbol 1 a bar 3 4 3
    # along its middle row.
    symbols = np.zeros((2, 3, 3))
    symbols[0, :, 1] = [1, 2, 1]
    symbols[1, 1, :] = [3, 4, 3]
    return responses, inhibition, symbols


HAND_WORKED = dict(half_size=1, location_shift_limit=1, orient_shift_limit=0, subsample_step=1, num_element=3,
                   saturation=4, likelihood_mode=1, threshold=0.5, num_bucket=7, deformed_draw_count=1)


def run_hand_worked(**changes):
    responses, inhibition, symbols = hand_worked_inputs()
    return tavrin.learn(responses, inhibition, symbols, **{**HAND_WORKED, **changes})


# The steps are worked out in tests/unit/end_to_end_test.cpp: pass 0 takes
# (0, 5, 4) with mean 3.5, pass 1 the tie's head (1, 5, 5) with mean 1, and
# then no candidate is left.
def test_hand_worked_call_gives_every_result(capsys):
    with pytest.warns(tavrin.CandidatesExhausted, match="2 of 3"):
        r = run_hand_worked(verbose=True, return_responses=True)
    assert capsys.readouterr().out == ("0:  (orient = 0   x = 5   y = 4) --> 3.500000\n"
                                       "1:  (orient = 1   x = 5   y = 5) --> 1.000000\n")
    assert r.orient.tolist() == [0, 1]
    assert r.x.tolist() == [4, 4] and r.y.tolist() == [3, 4]  # 0-based
    assert r.mean.tolist() == [3.5, 1.0]
    np.testing.assert_allclose(r.gain, [2.5 - math.log(3.5) - math.log(3.0), -math.log(3.0)], rtol=0, atol=1e-12)
    np.testing.assert_allclose(r.image_score, [15 / 7 - math.log(3.5), 20 / 7 - math.log(3.5)], rtol=0, atol=1e-12)

    np.testing.assert_array_equal(r.template_sketch, map_of([(4, 4, 1), (5, 4, 3), (6, 4, 1), (5, 5, 4), (5, 6, 3)]))
    assert r.step_sketches.shape == (2, 8, 8)
    np.testing.assert_array_equal(r.step_sketches[0], r.template_sketch)
    np.testing.assert_array_equal(r.step_sketches[1], map_of([(5, 4, 3), (5, 5, 4), (5, 6, 3)]))
    np.testing.assert_array_equal(r.image_sketches[0],
                                  map_of([(3, 4, 1), (4, 4, 2), (5, 4, 3), (5, 5, 4), (5, 6, 3)]))
    np.testing.assert_array_equal(r.image_sketches[1], map_of([(4, 4, 1), (5, 4, 2), (6, 4, 1)]))

    np.testing.assert_array_equal(r.responses[0, 0], map_of([(2, 4, 0.5)]))
    np.testing.assert_array_equal(r.responses[0, 1], map_of([(7, 5, 0.5)]))
    np.testing.assert_array_equal(r.responses[1, 0], map_of([(7, 6, 0.5)]))
    np.testing.assert_array_equal(r.responses[1, 1], map_of([(3, 2, 1)]))


def test_quiet_by_default_and_the_same_on_any_number_of_threads(capsys):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tavrin.CandidatesExhausted)
        one = run_hand_worked(threads=1)
        many = run_hand_worked(threads=7)
    assert capsys.readouterr().out == ""
    for name in ("orient", "x", "y", "mean", "gain", "image_score", "template_sketch", "image_sketches",
                 "step_sketches"):
        np.testing.assert_array_equal(getattr(one, name), getattr(many, name), err_msg=name)
    assert one.responses is None


def test_work_memory_is_kept_for_the_next_call_until_released():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tavrin.CandidatesExhausted)
        first = run_hand_worked(threads=1)
        kept = _core.kept_work_bytes()
        assert kept > 0
        again = run_hand_worked(threads=1)
    assert _core.kept_work_bytes() == kept
    np.testing.assert_array_equal(first.template_sketch, again.template_sketch)
    np.testing.assert_array_equal(first.mean, again.mean)
    tavrin.release_work_memory()
    assert _core.kept_work_bytes() == 0


def test_inputs_are_left_as_they_were():
    responses, inhibition, symbols = hand_worked_inputs()
    # A layout that the core could use as it is must still be copied.
    responses = np.ascontiguousarray(responses.transpose(1, 0, 3, 2)).transpose(1, 0, 3, 2)
    inhibition.setflags(write=False)
    before = [a.copy() for a in (responses, inhibition, symbols)]
    with pytest.warns(tavrin.CandidatesExhausted):
        tavrin.learn(responses, inhibition, symbols, **HAND_WORKED)
    for a, b in zip((responses, inhibition, symbols), before):
        np.testing.assert_array_equal(a, b)


def test_any_real_layout_and_dtype_gives_the_same_result():
    responses, inhibition, symbols = hand_worked_inputs()
    spread = np.zeros((2, 2, 16, 16))
    spread[:, :, ::2, ::2] = responses
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tavrin.CandidatesExhausted)
        plain = tavrin.learn(responses, inhibition, symbols, **HAND_WORKED)
        other = tavrin.learn(spread[:, :, ::2, ::2], inhibition.astype(np.float32), symbols.astype(np.int64),
                             **HAND_WORKED)
    for name in ("orient", "x", "y", "mean", "image_score", "template_sketch", "image_sketches"):
        np.testing.assert_array_equal(getattr(plain, name), getattr(other, name), err_msg=name)


@pytest.mark.parametrize("layout", ["C", "F", "strided", "reversed", "axes swapped"])
def test_work_maps_copy_any_layout_into_the_core_layout_on_many_threads(layout):
    rng = np.random.default_rng(2)
    maps = rng.random((3, 5, 37, 70))
    given = {"C": maps, "F": np.asfortranarray(maps), "strided": np.repeat(maps, 2, axis=3)[..., ::2],
             "reversed": maps[::-1, ::-1, ::-1, ::-1].copy()[::-1, ::-1, ::-1, ::-1],
             "axes swapped": np.ascontiguousarray(maps.transpose(3, 2, 1, 0)).transpose(3, 2, 1, 0)}[layout]
    expected = np.ascontiguousarray(maps.transpose(1, 0, 3, 2))
    for threads in (1, 4):
        work, finite = _core.work_maps(given, threads)
        assert finite and work.flags.c_contiguous and work.tobytes() == expected.tobytes(), threads
    for bad in (np.nan, np.inf, -np.inf):
        spoiled = given.copy()
        spoiled[2, 4, 36, 69] = bad
        assert not _core.work_maps(spoiled, 4)[1]


BAD_INPUTS = [
    # (what changes, exception, words the message must hold)
    (dict(half_size=1.0), TypeError, "half_size must be an integer"),
    (dict(num_element="3"), TypeError, "num_element must be an integer"),
    (dict(subsample_step=True), TypeError, "subsample_step must be an integer"),
    (dict(saturation=float("nan")), ValueError, "saturation must be finite"),
    (dict(threshold=1j), TypeError, "threshold must be a real number"),
    (dict(num_bucket=2**31), ValueError, "num_bucket: 2147483648 lies outside the 32-bit integer range"),
    (dict(subsample_step=0), ValueError, "subsample_step: needs subsample_step >= 1; got 0"),
    (dict(orient_shift_limit=3), ValueError, "orient_shift_limit: needs 0 <= orient_shift_limit <= 2; got 3"),
    (dict(half_size=-1), ValueError, "half_size: needs half_size >= 0"),
    (dict(num_bucket=0), ValueError, "num_bucket: needs 1 <= num_bucket"),
    (dict(threshold=4), ValueError, "threshold: needs threshold below saturation"),
    (dict(likelihood_mode=0, saturation=-1), ValueError, "saturation: needs saturation >= 0 when likelihood_mode"),
    (dict(responses=np.zeros((0, 2, 8, 8))), ValueError, "responses: needs num_image >= 1; got 0"),
    (dict(responses=np.zeros((2, 2, 8))), ValueError, "responses must have 4 dimensions"),
    (dict(responses=np.zeros((2, 2, 8, 8), dtype=complex)), TypeError, "responses must hold real numbers"),
    (dict(responses=[["a"]]), TypeError, "responses must hold real numbers"),
    (dict(inhibition=np.zeros((2, 2, 3, 3))), ValueError, "inhibition must have shape (2, 2, 5, 5)"),
    (dict(inhibition=np.zeros((1, 2, 5, 5))), ValueError, "inhibition must have shape (2, 2, 5, 5)"),
    (dict(symbols=np.zeros((2, 3, 3, 1))), ValueError, "symbols must have 3 dimensions"),
    (dict(symbols=np.zeros((3, 3, 3))), ValueError, "symbols must have shape (2, 3, 3)"),
    (dict(threads=0), ValueError, "threads must be at least 1"),
    (dict(responses=np.where(np.arange(256).reshape(2, 2, 8, 8) == 77, np.nan, 1.0)), ValueError,
     "responses must hold finite values; got nan at index (0, 1, 1, 5)"),
    (dict(responses=np.full((2, 2, 8, 8), -np.inf)), ValueError, "responses must hold finite values; got -inf"),
    (dict(inhibition=np.full((2, 2, 5, 5), np.nan)), ValueError, "inhibition must hold finite values"),
    (dict(symbols=np.full((2, 3, 3), np.inf)), ValueError, "symbols must hold finite values"),
]


@pytest.mark.parametrize("change, error, words", BAD_INPUTS, ids=[str(list(c)[0]) + "-" + e.__name__
                                                                 for c, e, _ in BAD_INPUTS])
def test_bad_input_raises_naming_the_parameter(change, error, words):
    responses, inhibition, symbols = hand_worked_inputs()
    arrays = dict(responses=responses, inhibition=inhibition, symbols=symbols)
    arrays.update({k: v for k, v in change.items() if k in arrays})
    params = {**HAND_WORKED, **{k: v for k, v in change.items() if k not in arrays}}
    with pytest.raises(error) as caught:
        tavrin.learn(arrays["responses"], arrays["inhibition"], arrays["symbols"], **params)
    assert words in str(caught.value)


def test_no_elements_asked_for_selects_none():
    r = run_hand_worked(num_element=0)
    assert r.num_selected == 0 and r.step_sketches.shape == (0, 8, 8)
    assert not r.template_sketch.any() and not r.image_score.any()


def test_missing_work_memory_raises_memory_error(tmp_path):
    # In a process of its own, with its address space capped above what the
    # copies and results take but below the core's work memory.
    script = tmp_path / "oom.py"
    script.write_text('''
import resource
import numpy as np
import tavrin
n = 3000
responses = np.ones((1, 1, n, n))
size = int([line.split()[1] for line in open("/proc/self/status") if line.startswith("VmSize")][0]) * 1024
resource.setrlimit(resource.RLIMIT_AS, (size + 4 * n * n * 8 + 150 * 2**20, resource.RLIM_INFINITY))
try:
    tavrin.learn(responses, np.ones((1, 1, 1, 1)), np.ones((1, 1, 1)), half_size=0, location_shift_limit=0,
                 orient_shift_limit=0, subsample_step=1, num_element=1, saturation=2, likelihood_mode=1,
                 threshold=0.5, num_bucket=4, deformed_draw_count=0, threads=1)
except MemoryError as err:
    print("MemoryError:", err)
''')
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=120)
    assert done.stdout.startswith("MemoryError:") and "work memory" in done.stdout, done.stdout + done.stderr


def test_a_failing_print_is_raised_when_the_core_returns(monkeypatch):
    seen = []

    class Output:
        def write(self, line):
            seen.append(line)
            raise OSError("the terminal went away")

        def flush(self):
            pass

    monkeypatch.setattr(sys, "stdout", Output())
    with pytest.raises(OSError, match="the terminal went away"):
        run_hand_worked(verbose=True)
    # The failure ends the run: nothing more is printed.
    assert seen == ["0:  (orient = 0   x = 5   y = 4) --> 3.500000\n"]


def test_threads_follow_tavrin_threads_when_none_are_named():
    code = "from tavrin import _core; print(_core.default_thread_count())"
    counts = [subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60,
                             env={**os.environ, "TAVRIN_THREADS": n}).stdout.strip() for n in ("3", "1")]
    assert counts == ["3", "1"]


def test_the_binding_takes_only_arrays_in_its_layout():
    # A converted copy would take the core's writes away from the arrays
    # that learn() reads back, so the binding refuses instead of copying.
    responses, inhibition, symbols = hand_worked_inputs()
    work = np.ascontiguousarray(responses.transpose(1, 0, 3, 2))
    params = _core.params(num_image=2, num_orient=2, size_x=8, size_y=8, **HAND_WORKED)
    ok = [work, np.ascontiguousarray(inhibition.transpose(1, 0, 3, 2)), np.ascontiguousarray(symbols)]
    for k, bad in enumerate([np.asfortranarray(work), ok[1].astype(np.float32), ok[2][:, :2]]):
        arrays = list(ok)
        arrays[k] = bad
        with pytest.raises((TypeError, ValueError)):
            _core.learn(*arrays, params, 1)


def test_calls_from_several_threads_at_once_give_the_results_of_one():
    # The core runs without the GIL; calls at once each get kept work memory of their own.
    rng = np.random.default_rng(5)
    responses = rng.random((6, 4, 40, 40)) * 3
    inhibition = np.ones((4, 4, 9, 9))
    inhibition[:, :, 2:7, 2:7] = 0
    symbols = rng.random((4, 5, 5))
    params = dict(half_size=2, location_shift_limit=2, orient_shift_limit=1, subsample_step=1, num_element=25,
                  saturation=2.5, likelihood_mode=0, threshold=0.2, num_bucket=50, deformed_draw_count=10)
    alone = tavrin.learn(responses, inhibition, symbols, **params)
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda _: tavrin.learn(responses, inhibition, symbols, threads=2, **params),
                                 range(8)))
    for r in together:
        for name in ("orient", "x", "y", "mean", "gain", "image_score", "image_sketches", "step_sketches"):
            assert getattr(r, name).tobytes() == getattr(alone, name).tobytes(), name


def long_inputs():
    """Maps whose learning takes about two seconds on one machine of 15 cores."""
    rng = np.random.default_rng(5)
    num_image, num_orient, size, h = 40, 8, 160, 4
    factor = np.ones((4 * h + 1, 4 * h + 1))
    factor[h:3 * h + 1, h:3 * h + 1] = 0
    return (rng.random((num_image, num_orient, size, size)),
            np.broadcast_to(factor, (num_orient, num_orient, 4 * h + 1, 4 * h + 1)),
            rng.random((num_orient, 2 * h + 1, 2 * h + 1)))


LONG = dict(half_size=4, location_shift_limit=3, orient_shift_limit=1, subsample_step=1, saturation=6,
            likelihood_mode=1, threshold=0.01, num_bucket=100, deformed_draw_count=0)


@pytest.mark.parametrize("delay", [0.05, 0.5], ids=["early", "late"])
def test_ctrl_c_ends_a_long_call_soon_and_the_next_call_is_right(delay):
    responses, inhibition, symbols = long_inputs()
    before = tavrin.learn(responses, inhibition, symbols, num_element=20, **LONG)
    sent = []

    def interrupt():
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(delay, interrupt)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tavrin.CandidatesExhausted)
        timer.start()
        try:
            with pytest.raises(KeyboardInterrupt):
                tavrin.learn(responses, inhibition, symbols, num_element=3000, **LONG)
            raised = time.perf_counter()
        finally:
            timer.cancel()
    assert sent and raised - sent[0] < 0.25, f"raised {raised - sent[0]:.3f} s after the signal"
    # Nothing of the stopped call is left in use, and the next call is as before.
    tavrin.release_work_memory()
    assert _core.kept_work_bytes() == 0
    after = tavrin.learn(responses, inhibition, symbols, num_element=20, **LONG)
    for name in ("orient", "x", "y", "mean", "gain", "image_score", "template_sketch", "image_sketches",
                 "step_sketches"):
        assert getattr(after, name).tobytes() == getattr(before, name).tobytes(), name


def test_memory_follows_the_steps_made_not_num_element(tmp_path):
    # 1.3 MB of maps where a few hundred elements can be selected: step
    # sketches for num_element=300000 would take 3.8 GB, beyond the 1 GB
    # cap on the address space of a process of its own.
    script = tmp_path / "steps.py"
    script.write_text('''
import resource
import warnings
import numpy as np
import tavrin
size = int([line.split()[1] for line in open("/proc/self/status") if line.startswith("VmSize")][0]) * 1024
resource.setrlimit(resource.RLIMIT_AS, (size + 2**30, resource.RLIM_INFINITY))
rng = np.random.default_rng(3)
warnings.simplefilter("ignore", tavrin.CandidatesExhausted)
r = tavrin.learn(rng.random((25, 4, 40, 40)), np.zeros((4, 4, 9, 9)), rng.random((4, 5, 5)), half_size=2,
                 location_shift_limit=1, orient_shift_limit=1, subsample_step=1, num_element=300000,
                 saturation=6, likelihood_mode=1, threshold=0.01, num_bucket=50, deformed_draw_count=0, threads=4)
print(r.num_selected, r.step_sketches.shape)
''')
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    n, shape = done.stdout.split(" ", 1)
    assert 0 < int(n) < 2000 and shape.strip() == f"({n}, 40, 40)"


def test_threads_beyond_256_are_taken_as_256(monkeypatch):
    # Counted while the call runs: the verbose lines are printed on the
    # calling thread while the call's threads are there.
    counts = []
    monkeypatch.setattr(tavrin._learn, "_print_now", lambda line: counts.append(len(os.listdir("/proc/self/task"))))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tavrin.CandidatesExhausted)
        expected = run_hand_worked(threads=1)
        before = len(os.listdir("/proc/self/task"))  # the calling thread among them
        r = run_hand_worked(threads=10**6, verbose=True)
    assert counts and 0 < max(counts) - before <= 255
    assert r.orient.tolist() == expected.orient.tolist() and r.mean.tobytes() == expected.mean.tobytes()
