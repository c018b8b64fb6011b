#!/bin/sh
# Makes the update test's signing key (make_update_key), its TLS files (a CA
# and a certificate for 127.0.0.1 signed by it) and an offline-package key. Everything stays in the
# build folder; nothing here is shipped.
#
# Usage: make-fixtures.sh <make_update_key> <out dir>
set -eu
tool=$1
out=$2
mkdir -p "$out"
umask 077
rm -f "$out/update.key"
"$tool" "$out/update.key" > "$out/update.pub"
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Kestrova PDV update test CA" \
  -keyout "$out/ca.key" -out "$out/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$out/server.key" -out "$out/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$out/server.ext"
openssl x509 -req -in "$out/server.csr" -CA "$out/ca.pem" -CAkey "$out/ca.key" -CAcreateserial -days 3650 \
  -extfile "$out/server.ext" -out "$out/server.pem" 2>/dev/null
rm -f "$out/server.csr" "$out/server.ext" "$out/ca.srl"
# The offline-package signing key (RSA-PSS) of the test builds.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$out/package.key" 2>/dev/null
