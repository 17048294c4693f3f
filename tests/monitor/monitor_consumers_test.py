#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The shipped starting points, run by their real consumers:
packaging/monitoring/tarvix-alerts.yml through promtool (check rules, and
test rules against recorded series: tests/monitor/alert_rules_test.yml),
packaging/monitoring/tarvix.cfg through Nagios 4 (its configuration check,
then the daemon itself scheduling check_tarvix against the local service
and its status.dat read back), and packaging/monitoring/tarvix-icinga2.conf
through Icinga 2's configuration check. The shipped files are used as they
are: check_tarvix is put where they name it, in a mount namespace of the
test's own.

Environment: as tests/monitor/monitor_test.py.
"""

import contextlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from monitor_test import MonitorTest  # noqa: E402
from e2e_fixture import LOGIN, PASSWORD, SOURCE_DIR, listener  # noqa: E402

SHIPPED = os.path.join(SOURCE_DIR, "packaging", "monitoring")
RULES_TEST = os.path.join(SOURCE_DIR, "tests", "monitor", "alert_rules_test.yml")
PLUGIN_DIR = "/usr/lib/nagios/plugins"
NAGIOS = "/usr/sbin/nagios4"
ICINGA2 = "/usr/sbin/icinga2"
STATES = {0: "OK", 1: "WARNING", 2: "CRITICAL", 3: "UNKNOWN"}


def run(command, **options):
    options.setdefault("timeout", 60)
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, **options)


def output(completed):
    return completed.stdout.decode(errors="replace") + completed.stderr.decode(errors="replace")


@unittest.skipUnless(shutil.which("promtool"), "promtool is not installed (Debian package prometheus)")
class AlertRulesTest(unittest.TestCase):

    def test_each_alert_fires_and_resolves_on_recorded_series(self):
        work = tempfile.mkdtemp(prefix="tarvix_rules_")
        self.addCleanup(shutil.rmtree, work)
        for source in (os.path.join(SHIPPED, "tarvix-alerts.yml"), RULES_TEST):
            shutil.copy(source, work)
        completed = run(["promtool", "check", "rules", "tarvix-alerts.yml"], cwd=work)
        self.assertEqual(completed.returncode, 0, output(completed))
        self.assertIn("SUCCESS: 5 rules found", output(completed))
        completed = run(["promtool", "test", "rules", os.path.basename(RULES_TEST)], cwd=work)
        self.assertEqual(completed.returncode, 0, output(completed))

    def test_every_rule_is_tested_and_its_summary_names_the_account(self):
        with open(os.path.join(SHIPPED, "tarvix-alerts.yml")) as rules:
            text = rules.read()
        alerts = re.findall(r"^ *- alert: (\S+)$", text, re.MULTILINE)
        self.assertEqual(len(alerts), 5)
        summaries = re.findall(r"^ *summary: (.*)$", text, re.MULTILINE)
        self.assertEqual(len(summaries), len(alerts))
        for summary in summaries:
            self.assertIn("{{ $labels.login }}", summary)
        with open(RULES_TEST) as tests:
            tested = set(re.findall(r"alertname: (\S+)", tests.read()))
        self.assertEqual(tested, set(alerts))


NAGIOS_MAIN = """\
log_file={work}/nagios.log
cfg_file={work}/objects.cfg
cfg_file={commands}
object_cache_file={work}/objects.cache
precached_object_file={work}/objects.precache
resource_file={work}/resource.cfg
status_file={work}/status.dat
status_update_interval=1
nagios_user={user}
nagios_group={group}
check_external_commands=0
lock_file={work}/nagios.lock
temp_file={work}/nagios.tmp
temp_path={work}
check_result_path={work}/checkresults
check_result_reaper_frequency=1
use_syslog=0
log_initial_states=1
retain_state_information=0
interval_length=1
service_inter_check_delay_method=n
host_inter_check_delay_method=n
max_service_check_spread=1
max_host_check_spread=1
execute_service_checks=1
execute_host_checks=0
enable_notifications=0
enable_event_handlers=0
check_for_updates=0
service_check_timeout=60
illegal_macro_output_chars=`~$&|'"<>
"""

NAGIOS_OBJECTS = """\
define timeperiod{{
	timeperiod_name	always
	alias	Always
	sunday	00:00-24:00
	monday	00:00-24:00
	tuesday	00:00-24:00
	wednesday	00:00-24:00
	thursday	00:00-24:00
	friday	00:00-24:00
	saturday	00:00-24:00
	}}

define command{{
	command_name	notify-nobody
	command_line	/bin/true
	}}

define contact{{
	contact_name	nobody
	host_notifications_enabled	0
	service_notifications_enabled	0
	host_notification_period	always
	service_notification_period	always
	host_notification_options	n
	service_notification_options	n
	host_notification_commands	notify-nobody
	service_notification_commands	notify-nobody
	}}

define host{{
	host_name	quil
	address	{address}
	max_check_attempts	1
	check_period	always
	contacts	nobody
	notification_period	always
	}}
{services}
"""

NAGIOS_SERVICE = """
define service{{
	host_name	quil
	service_description	{name}
	check_command	{command}
	max_check_attempts	1
	check_interval	2
	retry_interval	2
	check_period	always
	contacts	nobody
	notification_period	always
	}}
"""


class MonitoringSystemsTest(MonitorTest):
    """Nagios 4 and Icinga 2 with the shipped definitions, against the local service."""
    ADDRESS = "127.0.0.89"

    def setUp(self):
        super().setUp()
        self.plugins = os.path.join(self.work, "plugins")
        os.mkdir(self.plugins)

    def in_plugin_dir(self):
        """A command prefix: the test's plugins directory mounted where the shipped files look for check_tarvix."""
        os.symlink(self.tool, os.path.join(self.plugins, "check_tarvix"))
        return ("unshare", "-m", "sh", "-c", 'mount --bind "$0" "$1" && shift && exec "$@"', self.plugins, PLUGIN_DIR)

    def secret(self, name, text):
        path = os.path.join(self.work, name)
        with open(path, "w") as secret:
            secret.write(text + "\n")
        os.chmod(path, 0o600)
        return path

    def nagios_config(self, services):
        """A Nagios configuration in the work directory around the shipped command definitions."""
        config = os.path.join(self.work, "nagios")
        os.makedirs(os.path.join(config, "checkresults"))
        with open(os.path.join(config, "nagios.cfg"), "w") as main:
            main.write(NAGIOS_MAIN.format(work=config, commands=os.path.join(SHIPPED, "tarvix.cfg"), user="root",
                                          group="root"))
        with open(os.path.join(config, "resource.cfg"), "w") as resources:
            resources.write("$USER1$=" + PLUGIN_DIR + "\n")
        with open(os.path.join(config, "objects.cfg"), "w") as objects:
            objects.write(NAGIOS_OBJECTS.format(address=self.ADDRESS, services="".join(
                NAGIOS_SERVICE.format(name=name, command=command) for name, command in services)))
        return config

    def services_of(self, status):
        """service_description: (current_state, plugin_output) of each checked service in status.dat."""
        found = {}
        for block in re.findall(r"servicestatus \{\n(.*?)\n\s*\}", status, re.DOTALL):
            fields = dict(line.strip().split("=", 1) for line in block.splitlines() if "=" in line)
            if fields.get("has_been_checked") == "1":
                found[fields["service_description"]] = (STATES[int(fields["current_state"])], fields["plugin_output"])
        return found

    @unittest.skipUnless(os.path.exists(NAGIOS), "Nagios 4 is not installed (Debian package nagios4-core)")
    def test_nagios_schedules_the_shipped_commands_and_keeps_their_states(self):
        with listener("127.0.0.1") as port:
            self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "name": "up", "port": port}]),
                               valid_days=9.5)
            right = self.secret("alice.password", PASSWORD)
            wrong = self.secret("wrong.password", "not-" + PASSWORD)
            url = "https://" + self.ADDRESS
            services = [
                ("ok", f"check_tarvix!{url}!{LOGIN}!{right}!-w 1 -c 1"),
                ("expiring", f"check_tarvix_certificate!{url}!{LOGIN}!{right}!30!3"),
                ("refused", f"check_tarvix!{url}!{LOGIN}!{wrong}!"),
            ]
            config = self.nagios_config(services)
            main = os.path.join(config, "nagios.cfg")
            completed = run([NAGIOS, "-v", main])
            self.assertEqual(completed.returncode, 0, output(completed))
            self.assertRegex(output(completed), r"Checked 3 services\.")
            self.assertRegex(output(completed), r"Checked 3 commands\.")

            daemon = subprocess.Popen([*self.in_plugin_dir(), NAGIOS, main], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=self.work)
            found = {}
            try:
                deadline = time.monotonic() + 60
                status_file = os.path.join(config, "status.dat")
                while len(found) < len(services) and time.monotonic() < deadline and daemon.poll() is None:
                    time.sleep(0.2)
                    if os.path.exists(status_file):
                        with open(status_file) as status:
                            found = self.services_of(status.read())
            finally:
                daemon.terminate()
                log = daemon.communicate(timeout=30)[0].decode(errors="replace")
        self.assertEqual({name: state for name, (state, _) in found.items()},
                         {"ok": "OK", "expiring": "WARNING", "refused": "CRITICAL"}, log)
        self.assertEqual(found["ok"][1], "TARVIX OK - 0 of 1 hosts FAILED")
        self.assertRegex(found["expiring"][1], r"^TARVIX WARNING - certificate expires in 9 days \(\d{4}-\d\d-\d\d\), "
                                               r"0 of 1 hosts FAILED$")
        self.assertTrue(found["refused"][1].startswith("TARVIX CRITICAL - signin-refused error 0x640002"),
                        found["refused"][1])

    @unittest.skipUnless(os.path.exists(ICINGA2), "Icinga 2 is not installed (Debian package icinga2)")
    def test_icinga2_accepts_the_shipped_check_command(self):
        config = os.path.join(self.work, "icinga2")
        for directory in ("data", "run", "log", "cache", "spool"):
            os.makedirs(os.path.join(config, directory))
        main = os.path.join(config, "icinga2.conf")
        with open(main, "w") as conf:
            # What Debian's /etc/icinga2/constants.conf sets.
            conf.write(f"""
const PluginDir = "{PLUGIN_DIR}"
include <itl>
include <plugins>
include "{os.path.join(SHIPPED, 'tarvix-icinga2.conf')}"
object Host "quil" {{
  check_command = "dummy"
}}
object Service "quil-alice" {{
  host_name = "quil"
  check_command = "tarvix"
  vars.tarvix_url = "https://{self.ADDRESS}"
  vars.tarvix_login = "{LOGIN}"
  vars.tarvix_password_file = "{config}/alice.password"
  vars.tarvix_certificate_days = "30,14"
  vars.tarvix_verbose = true
}}
""")
        user = {"ICINGA2_USER": "root", "ICINGA2_GROUP": "root"}
        paths = []
        for name, directory in (("DataDir", "data"), ("LogDir", "log"), ("CacheDir", "cache"),
                                ("SpoolDir", "spool"), ("InitRunDir", "run")):
            paths += ["-D", f"{name}={os.path.join(config, directory)}"]
        completed = run([ICINGA2, "daemon", "-C", "-c", main, *paths], env=dict(os.environ, **user))
        self.assertEqual(completed.returncode, 0, output(completed))
        # A service whose check command were unknown would fail the check.
        self.assertIn("Instantiated 1 Service.", output(completed))
        self.assertNotRegex(output(completed), r"(critical|warning)/")
        completed = run([ICINGA2, "object", "list", "--type", "CheckCommand", "--name", "tarvix", *paths],
                        env=dict(os.environ, **user))
        self.assertEqual(completed.returncode, 0, output(completed))
        listed = output(completed)
        self.assertIn(PLUGIN_DIR + "/check_tarvix", listed)
        # Every option of a plugin run; the format and the output file are
        # the plugin's own.
        self.assertEqual(set(re.findall(r"^    \* (--\S+)$", listed, re.MULTILINE)), {
            "--url", "--login", "--password-file", "--warning", "--critical", "--empty", "--certificate-days",
            "--ca-file", "--timeout", "--connect-timeout", "--parallel", "--verbose"})


if __name__ == "__main__":
    unittest.main()
