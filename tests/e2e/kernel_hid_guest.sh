# Runs inside the VM (busybox sh, systemd-udevd running, the host folder at /host): the
# emulated keyboard through /dev/uhid, our udev rule, and the installed configuration program's
# non-window half. Writes what it saw to /host; the host side judges.
out=/host
prog=/usr/lib/kestrava
pidfile=/run/uhid-kbd.pid
echo "guest: kernel $(uname -r)"

# Waits up to 20 s for a line matching the pattern to occur `count` times in the file.
wait_for() {
    i=0
    while [ $i -lt 200 ]; do
        [ "$(grep -c -- "$2" "$1" 2>/dev/null)" -ge "${3:-1}" ] && return 0
        sleep 0.1
        i=$((i + 1))
    done
    echo "guest: timed out waiting for '$2' in $1"
    return 1
}

# What udev made of each hidraw node: interface, tags, owner and mode.
list_nodes() {
    for n in /sys/class/hidraw/hidraw*; do
        name=${n##*/}
        phys=$(sed -n 's/^HID_PHYS=//p' "$n/device/uevent")
        tags=$(udevadm info --query=property --name="/dev/$name" | sed -n 's/^TAGS=//p')
        echo "$name phys=$phys tags=$tags mode=$(stat -c %a "/dev/$name")"
    done
}

# A user of the desktop, as a display manager would log in.
echo 'user:x:1000:1000:user:/home/user:/bin/sh' >>/etc/passwd
echo 'user:x:1000:' >>/etc/group
mkdir -p /home/user && chown 1000:1000 /home/user

# The keyboard: typing interface (input0) and configuration interface (input1); microsecond
# stamps; on replug the typing interface comes first, so the other gets a new node number.
uhid-kbd -b -r -u -l /tmp/kbd.log -p "$pidfile" >/dev/null &
i=0
while [ ! -s "$pidfile" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$pidfile" ] || { echo "guest: uhid-kbd did not start"; exit 10; }
udevadm settle --timeout=10
list_nodes >"$out/nodes-before.txt"

# The user, without the access that the session manager gives the tagged node: the program
# must say why it cannot connect. Its files go to the user's configuration folder.
su -s /bin/sh user -c "HOME=/home/user $prog/kestrava-probe --once" \
    >"$out/user.out" 2>"$out/user.err"
echo $? >"$out/user.rc"
ls /home/user/.config/kestrava >"$out/user-files.txt" 2>&1

# Root: connection, removal, arrival under a new node number.
"$prog/kestrava-probe" --seconds 120 >"$out/probe.out" 2>"$out/probe.err" &
probe=$!
wait_for "$out/probe.out" '^keyboard.version' || exit 11
kill -USR1 "$(cat "$pidfile")"
wait_for "$out/probe.out" '^hid.inserted false' || exit 12
kill -USR2 "$(cat "$pidfile")"
wait_for "$out/probe.out" '^keyboard.version' 2 || exit 13
udevadm settle --timeout=10
list_nodes >"$out/nodes-after.txt"
kill "$probe"
wait "$probe"
kill -TERM "$(cat "$pidfile")"
cp /tmp/kbd.log "$out/kbd.log"
echo "guest: done"
exit 0
