#!/bin/bash
# Makes the tests' certificates in DIR with openssl: a test CA (ca.pem, ca.der) and, signed
# by it, good.pem (localhost and 127.0.0.1), other-name.pem (other.example) and expired.pem
# (localhost, valid in 2020 only), address-only.pem (IP:127.0.0.1 alone), address-as-name.pem
# (DNS:127.0.0.1) and expired-other-name.pem (other.example, valid in 2020 only); unknown.pem
# and unknown-expired.pem (localhost, the second valid in 2020 only) are signed by a CA nothing trusts;
# self-signed.pem (localhost) signs itself, its SHA-256 fingerprint in self-signed.sha256
# as openssl prints it (pairs of hex digits with colons), its validity in self-signed.dates
# ("notBefore=2026-12-25 09:52:45Z" and "notAfter=...").
# Each NAME.pem has its key in NAME.key. Writes DIR/certs.done holding "ok" or the failure.
#   tls_certs.sh DIR
set -u
dir=$1
mkdir -p "$dir"
cd "$dir" || exit 1
rm -f certs.done

finish() {
  echo "$1" >certs.done.tmp && mv certs.done.tmp certs.done
  exit 0
}

make_ca() {  # NAME
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 30 \
    -subj "/CN=Tarnwell test $1" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" >>certs.log 2>&1 || finish "fail: $1"
  mkdir -p "$1.db"
  : >"$1.db/index.txt"
  echo 1000 >"$1.db/serial"
  cat >"$1.cnf" <<CONF
[ca]
default_ca = test
[test]
dir = $dir/$1.db
database = \$dir/index.txt
serial = \$dir/serial
new_certs_dir = \$dir
certificate = $dir/$1.pem
private_key = $dir/$1.key
default_md = sha256
policy = any
unique_subject = no
copy_extensions = copy
[any]
commonName = supplied
CONF
}

make_server() {  # NAME CA SUBJECT-NAMES [START END]
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$1" \
    -addext "subjectAltName=$3" -addext "extendedKeyUsage=serverAuth" >>certs.log 2>&1 ||
    finish "fail: $1 request"
  local dates=(-days 30)
  [ $# -ge 5 ] && dates=(-startdate "$4" -enddate "$5")
  openssl ca -batch -config "$2.cnf" -in "$1.csr" -out "$1.pem" -notext "${dates[@]}" \
    >>certs.log 2>&1 || finish "fail: $1"
}

make_ca ca
make_ca stranger
make_server good ca "DNS:localhost,IP:127.0.0.1"
make_server other-name ca "DNS:other.example"
make_server expired ca "DNS:localhost,IP:127.0.0.1" 20200101000000Z 20201231000000Z
make_server address-only ca "IP:127.0.0.1"
make_server address-as-name ca "DNS:127.0.0.1"
make_server expired-other-name ca "DNS:other.example" 20200101000000Z 20201231000000Z
make_server unknown stranger "DNS:localhost,IP:127.0.0.1"
make_server unknown-expired stranger "DNS:localhost,IP:127.0.0.1" 20200101000000Z 20201231000000Z
openssl req -x509 -newkey rsa:2048 -nodes -keyout self-signed.key -out self-signed.pem -days 30 \
  -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" >>certs.log 2>&1 ||
  finish "fail: self-signed"
openssl x509 -in self-signed.pem -noout -fingerprint -sha256 2>>certs.log | sed 's/.*=//' \
  >self-signed.sha256 || finish "fail: fingerprint"
openssl x509 -in self-signed.pem -noout -startdate -enddate -dateopt iso_8601 >self-signed.dates 2>>certs.log ||
  finish "fail: dates"
openssl x509 -in ca.pem -outform DER -out ca.der >>certs.log 2>&1 || finish "fail: der"
chmod 644 ./*.pem ./*.key
finish ok
