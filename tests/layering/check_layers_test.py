#!/usr/bin/env python3
"""The layering check, run the way the build runs it: each case configures a copy of the fixture
tree with one file (or link) added, and the configuration must fail naming the file, the include
and the rule it breaks, or pass when nothing is broken.

usage: check_layers_test.py CMAKE SOURCE_DIR [CMAKE_ARGUMENTS...]
(the generator and compiler of the build that runs it, so that the copies configure alike)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

CMAKE = SOURCE_DIR = None
CMAKE_ARGUMENTS = []
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "tree")

INCLUDE_RULE = "a file may include only the folders its target links"
ORDER_RULE = "a lower layer may not include a higher one"
LINK_RULE = "a lower layer may not link a higher one"
ORDER = "platform <- core <- theory, registry, transcription <- algorithms, llm <- generator, receiver <- ui <- plugins"
BROKEN = "The includes break the project's layers:"

# (what the case shows, files added, links added, what the failure must say; nothing: it passes)
CASES = [
    ("the fixture as laid out passes, transitive links and shared test helpers included",
     {}, [], []),
    ("a header may include its own folder without a path",
     {"ui/common/Knob.h": '#pragma once\n#include "Widget.h"\n'}, [], []),
    ("a widget includes the processor's folder, which its library does not link",
     {"ui/common/Meter.cpp": '#include "ui/common/Widget.h"\n#include "generator/Processor.h"\n'}, [],
     ['ui/common/Meter.cpp:2: #include "generator/Processor.h"',
      "fixture_ui_common links none of fixture_generator (folder generator)", INCLUDE_RULE]),
    ("the same include through a relative path",
     {"ui/common/Meter.cpp": '#include "../../generator/Processor.h"\n'}, [],
     ['ui/common/Meter.cpp:1: #include "../../generator/Processor.h"', "fixture_ui_common links none of fixture_generator"]),
    ("the same include in angle brackets",
     {"ui/common/Meter.h": "#pragma once\n\n#include <generator/Processor.h>\n"}, [],
     ["ui/common/Meter.h:3: #include <generator/Processor.h>", "fixture_ui_common links none of fixture_generator"]),
    ("a lower layer includes a higher one",
     {"core/Probe.cpp": '#include "ui/common/Widget.h"\n'}, [],
     ['core/Probe.cpp:1: #include "ui/common/Widget.h"', "ui is a higher layer than core", ORDER_RULE, ORDER]),
    ("a linked higher layer is still out of reach, and the link itself is named",
     {"core/Probe.cpp": '#include "generator/Processor.h"\n'}, ["fixture_core=fixture_generator"],
     ['core/Probe.cpp:1: #include "generator/Processor.h"', ORDER_RULE,
      "fixture_core (core) links fixture_generator (generator); " + LINK_RULE]),
    ("a header in a folder without sources belongs to the library above it",
     {"core/detail/Inline.h": '#pragma once\n#include "generator/Processor.h"\n'}, [],
     ['core/detail/Inline.h:2: #include "generator/Processor.h"', "generator is a higher layer than core"]),
    ("a test includes a library its program does not link",
     {"tests/ui/MeterTests.cpp": '#include "core/Model.h"\n#include "generator/Processor.h"\n'}, [],
     ['tests/ui/MeterTests.cpp:2: #include "generator/Processor.h"',
      "fixture_ui_tests links none of fixture_generator", INCLUDE_RULE]),
    ("a shared test helper passes on what it includes",
     {"tests/generator/ProcessorFixture.h": '#pragma once\n#include "tests/generator/Wait.h"\n#include "generator/Processor.h"\n',
      "tests/ui/FixtureTests.cpp": '#include "tests/generator/ProcessorFixture.h"\n'}, [],
     ['tests/ui/FixtureTests.cpp:1: #include "tests/generator/ProcessorFixture.h", which includes "generator/Processor.h"',
      "fixture_ui_tests links none of fixture_generator"]),
    ("a helper in a test folder no target builds here passes on what it includes",
     {"tests/extra/Helper.h": '#pragma once\n#include "generator/Processor.h"\n',
      "tests/ui/ExtraTests.cpp": '#include "tests/extra/Helper.h"\n'}, [],
     ['tests/ui/ExtraTests.cpp:1: #include "tests/extra/Helper.h", which includes "generator/Processor.h"',
      "fixture_ui_tests links none of fixture_generator"]),
    ("a header declared as an interface library may include only what that library links",
     {"tests/support/ModelFixture.h": '#pragma once\n#include "core/Model.h"\n#include "generator/Processor.h"\n'}, [],
     ['tests/support/ModelFixture.h:3: #include "generator/Processor.h"',
      "fixture_model_fixture links none of fixture_generator"]),
    ("a library may not use a test helper",
     {"ui/common/Timing.cpp": '#include "tests/generator/Wait.h"\n'}, [],
     ['ui/common/Timing.cpp:1: #include "tests/generator/Wait.h"', "fixture_ui_common links none of fixture_generator_tests"]),
]


def configure(files, links):
    """Configures a copy of the fixture with the case's files and links: (exit code, output)."""
    with tempfile.TemporaryDirectory(prefix="melvanta-layers-") as scratch:
        tree = os.path.join(scratch, "tree")
        shutil.copytree(FIXTURE, tree)
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            with open(os.path.join(tree, path), "w", encoding="utf-8") as f:
                f.write(text)
        command = [CMAKE, "-S", tree, "-B", os.path.join(scratch, "build"),
                   "-DMELVANTA_SOURCE_DIR=" + SOURCE_DIR, "-DFIXTURE_LINKS=" + ";".join(links)] + CMAKE_ARGUMENTS
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        # CMake wraps a long message's lines; the check's own lines are what the case reads.
        return run.returncode, " ".join(run.stdout.split())


class LayeringCheck(unittest.TestCase):
    def test_cases(self):
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda case: configure(case[1], case[2]), CASES))
        for (shows, _, _, expected), (code, output) in zip(CASES, results):
            with self.subTest(shows):
                if not expected:
                    self.assertEqual(code, 0, output)
                    self.assertNotIn(BROKEN, output)
                    continue
                self.assertNotEqual(code, 0, "the configuration passed")
                self.assertIn(BROKEN, output)
                for fragment in expected:
                    self.assertIn(" ".join(fragment.split()), output)

    def test_every_problem_is_reported_once(self):
        code, output = configure({"ui/common/Meter.cpp": '#include "generator/Processor.h"\n',
                                  "core/Probe.cpp": '#include "ui/common/Widget.h"\n'}, [])
        self.assertNotEqual(code, 0)
        self.assertEqual(output.count("ui/common/Meter.cpp:1:"), 1, output)
        self.assertEqual(output.count("core/Probe.cpp:1:"), 1, output)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    CMAKE, SOURCE_DIR, CMAKE_ARGUMENTS = sys.argv[1], sys.argv[2], sys.argv[3:]
    unittest.main(argv=[sys.argv[0], "-v"])
