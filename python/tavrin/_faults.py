"""The core's faults as the exceptions that Python callers expect; tavrin._core
raises what fault_error makes of each."""
from tavrin._learn import _python_message, snake_case
from tavrin.images import ImageError
from tavrin.options import OptionError
from tavrin.template_file import TemplateFileError


def fault_error(kind, subject, message):
    """The exception of a fault of the given kind (the core's FaultKind name)."""
    if kind == "BadOption":
        return OptionError(_python_message(message), snake_case(subject))
    if kind == "UnknownOption":
        return TypeError(_python_message(message))
    if kind == "OutOfMemory":
        return MemoryError(message)
    if kind == "Cancelled":
        return KeyboardInterrupt(message)
    if kind == "CannotWrite":
        return OSError(message)
    if kind == "BadTemplate":
        return TemplateFileError(message)
    # BadInput, NoImages, UnreadableFile, BadImage: the message names the
    # file or image as it was given, so its words are left as they are.
    return ImageError(message)
