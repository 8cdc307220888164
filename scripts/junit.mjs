// Reads the JUnit XML files that every suite writes and prints the one closing line
// "N passed, N failed" (with ", N skipped" when some were skipped). Also writes a failure report
// for a suite that crashed before it could write its own.
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, basename, dirname } from "node:path";

function countCases(xml) {
  let passed = 0, failed = 0, skipped = 0;
  const cases = xml.match(/<testcase\b[\s\S]*?(?:\/>|<\/testcase>)/g) ?? [];
  for (const c of cases) {
    const selfClosing = /^<testcase\b[^>]*\/>$/.test(c);
    if (!selfClosing && /<(failure|error)\b/.test(c)) failed++;
    else if (!selfClosing && /<skipped\b/.test(c)) skipped++;
    else passed++;
  }
  return { passed, failed, skipped };
}

function resultsOf(dir, prefix = "") {
  const total = { passed: 0, failed: 0, skipped: 0 };
  for (const file of readdirSync(dir)) {
    if (!file.endsWith(".xml") || !file.startsWith(prefix)) continue;
    const r = countCases(readFileSync(join(dir, file), "utf8"));
    total.passed += r.passed; total.failed += r.failed; total.skipped += r.skipped;
  }
  return total;
}

const esc = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/"/g, "&quot;");
const [mode, ...args] = process.argv.slice(2);

if (mode === "summary") {
  const dir = args[0];
  for (const file of readdirSync(dir).filter((f) => f.endsWith(".xml")).sort()) {
    const r = countCases(readFileSync(join(dir, file), "utf8"));
    console.log(`  ${basename(file, ".xml")}: ${r.passed} passed, ${r.failed} failed${r.skipped ? `, ${r.skipped} skipped` : ""}`);
  }
  const t = resultsOf(dir);
  console.log(`${t.passed} passed, ${t.failed} failed${t.skipped ? `, ${t.skipped} skipped` : ""}`);
  process.exit(t.failed > 0 || t.passed === 0 ? 1 : 0);
} else if (mode === "crash") {
  const [out, suite, why, flag, prefixPath] = args;
  if (flag === "--if-no-failures" && resultsOf(dirname(prefixPath), basename(prefixPath)).failed > 0) process.exit(0);
  writeFileSync(out, `<?xml version="1.0"?>\n<testsuites><testsuite name="${esc(suite)}" tests="1" failures="1">` +
    `<testcase classname="${esc(suite)}" name="suite ${esc(suite)}"><failure message="${esc(why)}"/></testcase></testsuite></testsuites>\n`);
} else {
  console.error("usage: junit.mjs summary DIR | crash OUT SUITE WHY [--if-no-failures PREFIX]");
  process.exit(2);
}
