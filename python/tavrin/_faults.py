"""The core's faults as the exceptions that Python callers expect; tavrin._core
raises what fault_error makes of each."""
from tavrin import _core
from tavrin._learn import _python_message, snake_case
from tavrin.images import ImageError
from tavrin.options import OptionError
from tavrin.template_file import TemplateFileError

_KIND = _core.FaultKind
# BadInput, NoImages, UnreadableFile, BadImage: the message names the file or
# image as it was given, so its words are left as they are.
_IMAGES = (_KIND.BAD_INPUT, _KIND.NO_IMAGES, _KIND.UNREADABLE_FILE, _KIND.BAD_IMAGE)


def fault_error(kind, subject, message):
    """The exception of a fault of the given kind (a _core.FaultKind)."""
    if kind == _KIND.BAD_OPTION:
        return OptionError(_python_message(message), snake_case(subject))
    if kind == _KIND.UNKNOWN_OPTION:
        return TypeError(_python_message(message))
    if kind in _IMAGES:
        return ImageError(message)
    if kind == _KIND.OUT_OF_MEMORY:
        return MemoryError(message)
    if kind == _KIND.CANCELLED:
        return KeyboardInterrupt(message)
    if kind == _KIND.CANNOT_WRITE:
        return OSError(message)
    if kind == _KIND.BAD_TEMPLATE:
        return TemplateFileError(message)
    return ValueError(message)  # a parameter of the learning core: out of range or not finite
