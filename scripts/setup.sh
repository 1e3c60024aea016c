#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need, and only what is missing:
# a second run on a ready machine touches nothing and takes seconds.
set -euo pipefail

packages=(
  # build, tests, benchmarks
  cmake ninja-build g++ ccache make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev zlib1g-dev libarchive-dev libgit2-dev libre2-dev
  libcrypt-dev tzdata
  # opened at run time by their sonames, not linked: the -dev packages give only the headers
  libcurl4 libarchive13
  # guests: the wasm32 toolchain
  clang-19 lld-19 wasi-libc libc++-19-dev-wasm32 libc++abi-19-dev-wasm32 libclang-rt-19-dev-wasm32
  # fuzzing
  libclang-rt-19-dev
  # test peers and oracles
  wabt docker-registry skopeo python3 python3-jsonschema python3-cbor2 python3-yaml libfyaml-utils git unicode-data tmux
  golang-go golang-gopkg-yaml.v3-dev golang-github-masterminds-sprig-dev
  golang-github-masterminds-semver-dev golang-github-spf13-cobra-dev
  golang-golang-x-crypto-dev openssl
  python3-securesystemslib python3-cryptography python3-nacl
  # benchmark peers
  nlohmann-json3-dev libsimdjson-dev libfyaml-dev
  # the toml and hcl parsers' references
  golang-github-burntsushi-toml-dev golang-github-hashicorp-hcl-v2-dev golang-github-hashicorp-hcl-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

# npm peers of the tests, in a project-local directory the checkout ignores; without the network
# the tests that need them fail, naming the peer (VORLANE_ALLOW_MISSING_PEERS=1 makes them skip).
node_dir="$(cd "$(dirname "$0")/.." && pwd)/.node"
# One npm install for all of them: an install without a package.json prunes what an earlier one put
# there, so installing them one at a time keeps only the last.
npm_peers=("@sigstore/verify@4" "jsonc-parser@3" "json-patch-test-suite@1.1.0")
npm_missing=0
for p in "${npm_peers[@]}"; do
  [ -d "$node_dir/node_modules/${p%@*}" ] || npm_missing=1
done
if command -v npm >/dev/null 2>&1 && [ "$npm_missing" = 1 ]; then
  npm install --prefix "$node_dir" --no-save --no-audit --no-fund --silent "${npm_peers[@]}" >/dev/null 2>&1 ||
    echo "setup: npm could not install ${npm_peers[*]}; the tests that check against them will fail" >&2
fi
for p in "${npm_peers[@]}"; do
  [ -d "$node_dir/node_modules/${p%@*}" ] || echo "setup: ${p%@*} is missing from $node_dir; the tests that check against it will fail" >&2
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# The registry package would start a service on install; nothing here wants it running.
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
