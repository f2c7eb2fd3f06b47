"""python3 -m tavrin: the command-line tool."""
import sys

from tavrin.cli import main

sys.exit(main())
