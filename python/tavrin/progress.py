"""Progress bars on a terminal, nothing elsewhere (logs stay short)."""
import contextlib
import sys


class _Bars:
    """on_progress(stage, done, total) for the core: one tqdm bar on stderr
    for the stage in progress."""

    def __init__(self):
        self.stage = None
        self.bar = None

    def __call__(self, stage, done, total):
        from tqdm import tqdm

        if stage != self.stage:
            self.close()
            self.stage = stage
            self.bar = tqdm(total=total, desc=stage, leave=False)
        self.bar.update(done - self.bar.n)
        if done >= total:
            self.close()

    def close(self):
        if self.bar is not None:
            self.bar.close()
        self.stage = self.bar = None


@contextlib.contextmanager
def progress_bars(show):
    """An on_progress callback that draws bars when show is true and stderr
    is a terminal, else None; the last bar is closed however the run ends."""
    if not (show and sys.stderr.isatty()):
        yield None
        return
    bars = _Bars()
    try:
        yield bars
    finally:
        bars.close()
