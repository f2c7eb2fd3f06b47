"""The options of learn_template, as the core defines, checks and scales them
(src/options): one table, shared with the Octave front end and the command
line, and one check.

Python names are snake_case; the template file keeps the camelCase names of
the Octave side (CAMEL below). tavrin.options.TABLE lists every option with
its kind, range, default (or the rule by which it scales with image_size)
and help.
"""
from collections import namedtuple

from tavrin import _core

INT32_MAX = 2**31 - 1

# kind: "whole", "real", "flag" or "image_size"; range: (lowest, highest)
# of a whole number, else None.
OptionInfo = namedtuple("OptionInfo", "name snake kind range default help")
TABLE = tuple(OptionInfo(*row) for row in _core.option_table())
CAMEL = {o.snake: o.name for o in TABLE}
SNAKE = {o.name: o.snake for o in TABLE}


class OptionError(ValueError):
    """An option out of range, or of the wrong kind; the message names it,
    and option holds its snake_case name."""

    def __init__(self, message, option=None):
        super().__init__(message)
        self.option = option


def template_options(**given):
    """Every option, checked, defaults filled in (image_size 80 x 80 when not
    given, as for images of different sizes). Unknown names raise TypeError,
    values out of range or of the wrong kind OptionError (a ValueError)."""
    return _core.resolve_options(given)
