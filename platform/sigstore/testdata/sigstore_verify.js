// Verifies a bundle with npm's @sigstore/verify: node sigstore_verify.js <node dir> <trusted root>
// <bundle> <artifact> [<subject alternative name> <issuer>]. Prints "ok" or "error: <reason>".
const fs = require("fs");
const path = require("path");
const mods = path.resolve(process.argv[2], "node_modules");
const { Verifier, toSignedEntity, toTrustMaterial } = require(path.join(mods, "@sigstore/verify"));
const { bundleFromJSON } = require(path.join(mods, "@sigstore/bundle"));
const { TrustedRoot } = require(path.join(mods, "@sigstore/protobuf-specs"));
try {
  const root = TrustedRoot.fromJSON(JSON.parse(fs.readFileSync(process.argv[3], "utf8")));
  const bundle = bundleFromJSON(JSON.parse(fs.readFileSync(process.argv[4], "utf8")));
  const artifact = fs.readFileSync(process.argv[5]);
  // Our test authorities log no certificates in a certificate-transparency log.
  const verifier = new Verifier(toTrustMaterial(root), { ctlogThreshold: 0, tlogThreshold: 1, timestampThreshold: 1 });
  const policy = process.argv.length > 7 ? { subjectAlternativeName: process.argv[6], extensions: { issuer: process.argv[7] } } : {};
  verifier.verify(toSignedEntity(bundle, artifact), policy);
  console.log("ok");
} catch (e) {
  console.log("error: " + (e.code ? e.code + " " : "") + e.message);
}
