// ajv 8 (draft 2020-12) on the benchmark's data: prints the best seconds of three validation
// passes and the valid count.
const fs = require("fs");
const Ajv2020 = require(process.argv[4] + "/node_modules/ajv/dist/2020").default;
const schema = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const data = JSON.parse(fs.readFileSync(process.argv[3], "utf8"));
const validate = new Ajv2020({ allErrors: false, strict: false }).compile(schema);
let best = Infinity, valid = 0;
for (let run = 0; run < 3; run++) {
  const start = process.hrtime.bigint();
  valid = 0;
  for (const d of data) if (validate(d)) valid++;
  best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
}
console.log(best, valid);
