#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a package's maintainer scripts as dpkg does around an install, an
# upgrade, a removal and a purge, on a machine where systemd cannot run:
# systemctl and deb-systemd-helper are stand-ins that write each call to
# WORK/calls ("== ..." lines name the script run). Meant for a mount namespace
# of its own (`unshare -rm`, or `unshare -m` as root in a chroot): /run there is an
# empty tmpfs of its own with /run/systemd/system, which the scripts take for a
# running systemd. The purge runs with DPKG_ROOT=WORK/root, a folder laid out
# with a station's setup and state, so what it removes is removed there only.
#   maintainer_scripts.sh CONTROL_DIR WORK_DIR
set -eu
control=$1
work=$2
mount -t tmpfs tmpfs /run
mkdir -p /run/systemd/system "$work/bin"
# A container's policy that no service be started or stopped is not the machine's.
if [ -e /usr/sbin/policy-rc.d ]; then
	mount --bind /dev/null /usr/sbin/policy-rc.d
fi
# A fresh machine: the unit was never installed nor enabled before.
cat >"$work/bin/deb-systemd-helper" <<STANDIN
#!/bin/sh
echo "deb-systemd-helper \$*" >>"$work/calls"
case "\$*" in *was-enabled*|*debian-installed*) exit 1 ;; esac
exit 0
STANDIN
cat >"$work/bin/systemctl" <<STANDIN
#!/bin/sh
echo "systemctl \$*" >>"$work/calls"
exit 0
STANDIN
chmod +x "$work/bin/deb-systemd-helper" "$work/bin/systemctl"
PATH=$work/bin:$PATH
export PATH
unset DPKG_ROOT

run() {
	echo "== $*" >>"$work/calls"
	"$control/$@"
}
run postinst configure
run postinst configure 1.0.0
run prerm remove
run postrm remove
root=$work/root
mkdir -p "$root/etc/pelmard" "$root/var/lib/private/pelmard"
echo example >"$root/etc/pelmard/JUV.SET"
ln -s private/pelmard "$root/var/lib/pelmard"
DPKG_ROOT=$root
export DPKG_ROOT
run postrm purge
