"""Progress bars on a terminal, nothing elsewhere (logs stay short)."""
import sys


def progress(items, label, show, unit="image"):
    """items, with a tqdm bar on stderr when show is true and stderr is a
    terminal."""
    if not (show and sys.stderr.isatty()):
        return items
    from tqdm import tqdm

    return tqdm(items, desc=label, unit=unit, leave=False)
