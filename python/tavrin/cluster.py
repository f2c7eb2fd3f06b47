"""The per-image work of a call handed to a Dask cluster (the distributed
package): the images split into chunks on the caller's side, each chunk run
by the same tavrin function on a worker, the results gathered in the order
of the images."""
import asyncio
import math
import os

import numpy as np

from tavrin import _core

# Seconds that the command line waits for a scheduler to answer, and for a
# worker to join it, before it gives up.
CONNECT_TIMEOUT = 10

# Chunks for each worker thread by default: enough that a slow worker or a
# large image does not hold up the end of a run, few enough that each chunk
# still keeps a worker's threads busy.
CHUNKS_PER_THREAD = 4


def single_images(images):
    """(items, names): images (as learn_template takes them) one by one, in
    the order and with the names that a local run gives them: a folder
    becomes its image files, a file stays its name (made absolute, since a
    worker may run in another folder), an array of images becomes its
    images and every array a NumPy array. Raises what a local run raises
    for images that cannot be listed (ImageError)."""
    files, names = _core.image_sources(images)
    if isinstance(images, np.ndarray):
        arrays = list(images)
    elif isinstance(images, (list, tuple)):
        arrays = [None if f is not None else np.asarray(entry) for f, entry in zip(files, images)]
    else:
        arrays = [None] * len(files)
    items = [os.path.abspath(f) if f is not None else a for f, a in zip(files, arrays)]
    return items, names


def connect(address, timeout=CONNECT_TIMEOUT):
    """A distributed.Client of the scheduler at address with at least one
    worker. ConnectionError within about twice timeout seconds at worst
    (once for the scheduler, once for a worker) when there is none, and
    ValueError or TypeError at once for an address that cannot be used."""
    try:
        import distributed
        from distributed.comm import connect as open_comm
        from distributed.security import Security
    except ImportError:
        raise ImportError("a Dask scheduler needs the Python package distributed (Debian: python3-distributed)") \
            from None

    async def probe():
        comm = await open_comm(address, timeout=timeout, **Security().get_connection_args("client"))
        comm.abort()

    # Tried first on its own: a Client whose constructor fails is left half
    # made, and its finalizer then waits twice the time-out and prints a
    # traceback.
    try:
        asyncio.run(probe())
    except (OSError, TimeoutError):
        raise ConnectionError(f"no Dask scheduler answered at {address} within {timeout} s") from None
    client = distributed.Client(address, timeout=timeout, set_as_default=False)
    try:
        client.wait_for_workers(1, timeout=timeout)
    except (OSError, TimeoutError):
        client.close()
        raise ConnectionError(f"the Dask scheduler at {address} has no worker (waited {timeout} s)") from None
    return client


def _worker_threads():
    """Threads for a chunk on this worker: the machine's share of each of
    the worker's Dask threads, so that a worker with several of them does
    not run more threads than its machine has."""
    from distributed import get_worker

    return max(1, _core.default_thread_count() // max(1, get_worker().state.nthreads))


def _run_chunk(work, items, args, threads):
    """work over one chunk, on a worker."""
    return work(items, *args, threads=threads if threads is not None else _worker_threads())


def map_images(client, work, images, args=(), threads=None, chunk_size=None, on_progress=None):
    """Runs work over images on the Dask cluster of client (a
    distributed.Client); returns (names, parts).

    images, as learn_template takes them, are expanded here (single_images):
    names are those that a local run of the same images gives, and the
    items, single files (absolute names, which every worker must be able to
    read) and NumPy arrays, are split in their order into chunks of
    chunk_size (default: about CHUNKS_PER_THREAD chunks for each thread of
    the cluster's workers). Each chunk goes to a worker, which calls

        work(items, *args, threads=threads)

    with the chunk's items, a list of file names and arrays. work must be a
    function that the workers can import (one of tavrin's, at module level),
    must not print, and returns whatever it makes of those images (it is
    pickled); args are sent to every worker once, as pickled objects, and
    should be small. threads is the caller's, or None for the worker's
    machine shared among its Dask threads. Each chunk's images must give the
    same result whatever the other chunks hold: parts[k] is work's result
    for chunk k, in the order of the images, for the caller to join (the
    names that work sees for arrays are "image k" of its chunk; use names).

    on_progress(done, total), unless None, is called on the caller's thread
    with the number of images done as chunks finish. The first chunk that
    raises ends the run: the others are cancelled and its exception raised
    here (ImageError for a file that a worker cannot read, for instance);
    so does KeyboardInterrupt.
    """
    from distributed import as_completed

    items, names = single_images(images)
    if chunk_size is None:
        workers = sum(client.nthreads().values())
        chunk_size = max(1, math.ceil(len(items) / (CHUNKS_PER_THREAD * max(1, workers))))
    starts = range(0, len(items), chunk_size)
    # Sent once to every worker, not once with each chunk.
    shared = client.scatter([tuple(args)], broadcast=True, hash=False)[0]
    futures = [client.submit(_run_chunk, work, items[s:s + chunk_size], shared, threads, pure=False)
               for s in starts]
    order = {f.key: k for k, f in enumerate(futures)}
    parts = [None] * len(futures)
    done = 0
    try:
        for future, part in as_completed(futures, loop=client.loop, with_results=True):
            k = order[future.key]
            parts[k] = part
            done += min(chunk_size, len(items) - starts[k])
            if on_progress is not None:
                on_progress(done, len(items))
    except BaseException:
        client.cancel(futures + [shared])
        raise
    # The futures, going out of scope, let the cluster release what they hold.
    return names, parts
