"""The examples of help(fcpictures), run as written, in a folder of their own (they make every file they use)."""

import doctest

from conftest import fcpictures


def test_the_manuals_examples_run_as_written(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    failed, tried = doctest.testmod(fcpictures, optionflags=doctest.ELLIPSIS, report=True)
    assert tried > 10 and failed == 0
