// A loopback HTTP server for the whole-host test: answers the page's CORS preflight and POST and
// tells the page which Origin headers it saw. Prints its base URL on the first line of stdout.
import { createServer } from "node:http";

let preflightOrigin = null;
const server = createServer((req, res) => {
  const origin = req.headers.origin ?? null;
  const cors = {
    "access-control-allow-origin": origin ?? "*",
    "access-control-allow-methods": "POST, OPTIONS",
    "access-control-allow-headers": "content-type, x-kinmap-check",
  };
  if (req.method === "OPTIONS") {
    preflightOrigin = origin;
    res.writeHead(204, cors).end();
    return;
  }
  let body = "";
  req.on("data", (chunk) => (body += chunk));
  req.on("end", () => {
    let parsed = null;
    try { parsed = JSON.parse(body); } catch { /* reported as null */ }
    res.writeHead(200, { ...cors, "content-type": "application/json" });
    res.end(JSON.stringify({ origin, preflightOrigin, body: parsed }));
  });
});
server.listen(0, "127.0.0.1", () => console.log(`http://127.0.0.1:${server.address().port}`));
