#!/bin/bash
# Runs Debian's Dovecot as the tests' POP3 server, and IMAP server on request, in a directory
# of the test's own, on 127.0.0.1. Each command writes DIR/<command>.done holding "ok" or the
# reason it failed, so a caller that cannot wait for the process (a Windows test under Wine)
# can poll for it.
#   dovecot.sh start DIR PORT USER PASSWORD COUNT [TLSPORT CERT KEY]
#                                                   a Maildir of COUNT messages, then the server;
#                                                   with TLSPORT, ssl = required with CERT and
#                                                   KEY, STLS on PORT and implicit TLS on TLSPORT;
#                                                   with IMAP_PORT (and IMAPS_PORT) in the
#                                                   environment, IMAP there too (STARTTLS on
#                                                   IMAP_PORT, implicit TLS on IMAPS_PORT);
#                                                   with PASSWORD_HEX, the password is its
#                                                   bytes in hex (any but NUL, LF and ":")
#   dovecot.sh deliver DIR COUNT FIRST [FOLDER]     COUNT more messages numbered from FIRST
#   dovecot.sh place DIR FILE NUMBER                the message in FILE, as message NUMBER
#   dovecot.sh folder DIR FOLDER                    an IMAP folder beside INBOX
#   dovecot.sh renew-uidvalidity DIR [FOLDER]       the folder's UIDs and index forgotten, so
#                                                   that its next session gets a new UIDVALIDITY
#   dovecot.sh oauth2 DIR URL MECHANISMS           before start: Dovecot's oauth2 passdb beside the
#                                                   password one, for MECHANISMS (xoauth2,
#                                                   oauthbearer or both, comma-separated), its
#                                                   tokens checked at the introspection URL
#   dovecot.sh stop DIR
set -u
command=$1
dir=$2
done_file="$dir/$command.done"
rm -f "$done_file"

finish() {
  echo "$1" >"$done_file.tmp" && mv "$done_file.tmp" "$done_file"
  exit 0
}

# The Maildir of FOLDER (INBOX when empty): Dovecot's Maildir++ keeps other folders in
# ".NAME" beside the inbox's cur, new and tmp.
folder_dir() {  # FOLDER
  maildir=$(cat "$dir/maildir")
  if [ -z "${1:-}" ] || [ "$1" = INBOX ]; then echo "$maildir"; else echo "$maildir/.$1"; fi
}

deliver() {  # COUNT FIRST [FOLDER]
  maildir=$(folder_dir "${3:-}")
  stamp=$(date +%s)
  i=$2
  last=$(($2 + $1 - 1))
  while [ "$i" -le "$last" ]; do
    printf -v name '%s.M%07d.tarnwell' "$stamp" "$i"
    printf 'From: Sender %d <sender%d@example.org>\nTo: tester@example.org\nSubject: Message %d\nDate: Mon, 21 Dec 2026 10:00:00 +0000\n\nBody of message %d.\n' \
      "$i" "$i" "$i" "$i" >"$maildir/tmp/$name"
    i=$((i + 1))
  done
  # Written in tmp and renamed into new, as a delivery does, so that a server watching new
  # sees each message whole; one mv for many, since a process per message would cost
  # minutes for a large folder.
  find "$maildir/tmp" -maxdepth 1 -type f -name '*.tarnwell' -exec mv -t "$maildir/new" {} +
  chown -R dovecot:dovecot "$dir/mail"
}

# The IMAP service beside POP3: its own block after the POP3 configuration.
imap_config() {  # PORT TLSPORT
  cat >>"$dir/dovecot.conf" <<CONF
protocols = \$protocols imap
# A test waits seconds, not minutes, for the server's word during IDLE.
imap_idle_notify_interval = 10 secs
service imap-login {
  chroot =
  inet_listener imap {
    address = 127.0.0.1
    port = $1
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = $2
  }
}
CONF
}

case "$command" in
  start)
    port=$3 user=$4 password=$5 count=$6
    # A password no shell quoting could carry comes in hex.
    [ -n "${PASSWORD_HEX:-}" ] && password=$(printf "$(sed 's/../\\x&/g' <<<"$PASSWORD_HEX")")
    tls_port=${7:-0}
    ssl="ssl = no"
    if [ "$tls_port" != 0 ]; then
      printf -v ssl 'ssl = required\nssl_cert = <%s\nssl_key = <%s\nssl_min_protocol = TLSv1.2' "$8" "$9"
    fi
    mkdir -p "$dir/run" "$dir/state" "$dir/mail/$user/Maildir/new" "$dir/mail/$user/Maildir/cur" \
      "$dir/mail/$user/Maildir/tmp" || finish "fail: directories"
    chmod 755 "$dir" "$dir/run" "$dir/state"
    echo "$dir/mail/$user/Maildir" >"$dir/maildir"
    printf '%s:{PLAIN}%s\n' "$user" "$password" >"$dir/passwd"
    chmod 644 "$dir/passwd"
    greeting_tag="Tarnwell test $(basename "$dir") ready."
    cat >"$dir/dovecot.conf" <<CONF
login_greeting = $greeting_tag
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
protocols = pop3
listen = 127.0.0.1
$ssl
disable_plaintext_auth = no
auth_mechanisms = plain login
auth_failure_delay = 0
default_login_user = dovenull
default_internal_user = dovecot
first_valid_uid = 0
pop3_lock_session = yes
passdb {
  driver = passwd-file
  args = scheme=PLAIN $dir/passwd
}
userdb {
  driver = static
  args = uid=dovecot gid=dovecot home=$dir/mail/%u
}
mail_location = maildir:$dir/mail/%u/Maildir
service pop3-login {
  chroot =
  inet_listener pop3 {
    address = 127.0.0.1, ::1
    port = $port
  }
  inet_listener pop3s {
    address = 127.0.0.1, ::1
    port = $tls_port
  }
}
service anvil {
  chroot =
}
!include_try $dir/oauth2.conf
CONF
    [ -n "${IMAP_PORT:-}" ] && imap_config "${IMAP_PORT}" "${IMAPS_PORT:-0}"
    deliver "$count" 1
    /usr/sbin/dovecot -c "$dir/dovecot.conf" >"$dir/start.log" 2>&1 || finish "fail: $(cat "$dir/start.log")"
    # The port was free when it was chosen, but another test's server may have taken it since:
    # only this instance's own greeting shows that this instance listens there.
    for listening in "$port" ${IMAP_PORT:-}; do
      tries=0
      until greeting=$(exec 3<>"/dev/tcp/127.0.0.1/$listening" && read -r -t 2 line <&3 && echo "$line") 2>/dev/null &&
        [[ $greeting == *"$greeting_tag"* ]]; do
        tries=$((tries + 1))
        [ "$tries" -gt 100 ] && finish "fail: not listening on $listening (it answered: ${greeting:-nothing})"
        sleep 0.05
      done
    done
    finish ok
    ;;
  deliver)
    deliver "$3" "$4" "${5:-}"
    finish ok
    ;;
  folder)
    maildir=$(folder_dir "$3")
    mkdir -p "$maildir/cur" "$maildir/new" "$maildir/tmp" || finish "fail: $3"
    touch "$maildir/maildirfolder"
    chown -R dovecot:dovecot "$dir/mail"
    finish ok
    ;;
  renew-uidvalidity)
    # Dovecot keeps the folder's UIDs and UIDVALIDITY in dovecot-uidlist and its index;
    # without them it numbers the messages anew under the next UIDVALIDITY it hands out.
    maildir=$(folder_dir "${3:-}")
    rm -f "$maildir/dovecot-uidlist" "$maildir"/dovecot.index*
    chown -R dovecot:dovecot "$dir/mail"
    finish ok
    ;;
  place)
    maildir=$(cat "$dir/maildir")
    printf -v name '%s.M%07d.tarnwell' "$(date +%s)" "$4"
    mv "$3" "$maildir/new/$name" || finish "fail: $3"
    chown -R dovecot:dovecot "$dir/mail"
    finish ok
    ;;
  oauth2)
    url=$3 mechanisms=${4//,/ }
    cat >"$dir/oauth2.conf.ext" <<EXT
introspection_mode = post
introspection_url = $url
force_introspection = yes
username_attribute = username
active_attribute = active
active_value = true
EXT
    cat >"$dir/oauth2.conf" <<CONF
auth_mechanisms = plain login $mechanisms
passdb {
  driver = oauth2
  mechanisms = $mechanisms
  args = $dir/oauth2.conf.ext
}
CONF
    chmod 644 "$dir/oauth2.conf" "$dir/oauth2.conf.ext"
    finish ok
    ;;
  stop)
    # Dovecot's own shutdown takes seconds; a test server's processes are simply ended. The
    # master leads a session of its own, which holds all of them.
    if [ -f "$dir/run/master.pid" ]; then
      pid=$(cat "$dir/run/master.pid")
      pkill -KILL -s "$pid" 2>/dev/null
      tries=0
      # Ended processes may linger as zombies where nothing reaps orphans.
      while ps -o stat= -s "$pid" 2>/dev/null | grep -qv Z && [ "$tries" -lt 200 ]; do
        tries=$((tries + 1))
        sleep 0.02
      done
    fi
    finish ok
    ;;
esac
finish "fail: unknown command $command"
