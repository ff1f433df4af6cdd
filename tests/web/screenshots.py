#!/usr/bin/python3
"""The page's pictures in docs/, taken in headless Chromium at a laptop's
size: the first view, and the player's view with the plan of two mods on
the sample. Run by hand after the page changes (not in CI: a picture
differs with the fonts installed):

  cmake --preset ci && cmake --build --preset ci
  cmake --preset web && cmake --build --preset web
  tests/web/screenshots.py build/web/web/varkinet.html build/ci/cli/varkinet-cli sample docs

Usage: screenshots.py PAGE NATIVE_CLI SAMPLE_DIR OUTPUT_DIR
"""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the tests
import page_access_test as access  # noqa: E402

WIDTH, HEIGHT = 1280, 800


class Pictures(access.Harness):

    def shoot(self, path):
        self.driver.execute_script('document.activeElement && document.activeElement.blur && '
                                   'document.activeElement.blur();')
        with open(path, 'wb') as f:
            f.write(self.driver.get_screenshot_as_png())
        print(f'wrote {path}')

    def runTest(self):
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': WIDTH, 'height': HEIGHT, 'deviceScaleFactor': 1, 'mobile': False})
        self.driver.get(self.page_url)
        self.wait_for(lambda: self.the('button', 'Motion database').is_enabled(), 'the page to start')
        self.shoot(os.path.join(OUTPUT, 'page-first-view.png'))

        run_mod = self.mod_zip('run-mod', {1: 2})
        idle_mod = self.mod_zip('idle-mod', {3: 0, 6: 7})
        self.open_database(os.path.join(self.work, 'a.dat'))
        self.choose(self.the('button', 'Mod'), run_mod, idle_mod)
        self.wait_for(lambda: self.find_nodes('table'), 'the plan')
        self.wait_for(lambda: self.find_nodes('button', re.compile(r'^Save\b')), 'the result')
        self.driver.execute_script('arguments[0].scrollIntoView({block: "center"});', self.the('region', '3. The plan'))
        self.shoot(os.path.join(OUTPUT, 'page-plan.png'))


if __name__ == '__main__':
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    access.PAGE, access.CLI, access.SAMPLE, OUTPUT = (os.path.abspath(a) for a in sys.argv[1:5])
    access.setUpModule()
    try:
        Pictures.setUpClass()
        result = unittest.TextTestRunner().run(Pictures())
    finally:
        access.tearDownModule()
    sys.exit(0 if result.wasSuccessful() else 1)
