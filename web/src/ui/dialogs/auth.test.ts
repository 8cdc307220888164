import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { cloudSettingsFromEnv, NO_CLOUD_REASON, testClient } from "../../data/testing/cloudUsers";
import { newId } from "../../data/records";
import { clientAuth, runAuth, SIGNUP_CONFIRM_TEXT, type AuthActions, type AuthMode } from "./auth";

/** Auth calls that answer with fixed values and record what they were sent. */
function answering(answer: { error: string | null; session?: boolean } | Error) {
  const calls: [string, string][] = [];
  const reply = async (email: string, password: string) => {
    calls.push([email, password]);
    if (answer instanceof Error) throw answer;
    return { error: answer.error, session: answer.session ?? true };
  };
  const auth: AuthActions = { signIn: reply, signUp: reply };
  return { auth, calls };
}

describe("runAuth turns answers into the screen's texts", () => {
  it.each([
    // [mode, answer, error text, info text]
    ["signin", { error: null }, "", ""],
    ["signin", { error: "Invalid login credentials" }, "登录 — Invalid login credentials", ""],
    ["signup", { error: "User already registered" }, "User already registered", ""],
    ["signup", { error: null, session: true }, "", ""],
    ["signup", { error: null, session: false }, "", SIGNUP_CONFIRM_TEXT],
    ["signin", new Error("Failed to fetch"), "登录 — Failed to fetch", ""],
    ["signup", new Error("Failed to fetch"), "Failed to fetch", ""],
  ] as const)("%s answered %j", async (mode, answer, error, info) => {
    const { auth } = answering(answer);
    expect(await runAuth(mode as AuthMode, "a@b.test", "pw", auth, "登录")).toEqual({ error, info });
  });

  it("sends the email trimmed and the password exactly as typed", async () => {
    const { auth, calls } = answering({ error: null });
    await runAuth("signin", "  a@b.test \t", "  pass word ", auth, "登录");
    await runAuth("signup", " c@d.test ", " x ", auth, "登录");
    expect(calls).toEqual([
      ["a@b.test", "  pass word "],
      ["c@d.test", " x "],
    ]);
  });
});

const cloud = cloudSettingsFromEnv();

describe.skipIf(!cloud)(`clientAuth against the stand-in server${cloud ? "" : ` (${NO_CLOUD_REASON})`}`, () => {
  it("signs up, refuses a wrong password with the prefixed message, and signs in", async () => {
    const auth = clientAuth(testClient(cloud!));
    const email = `signin-${newId()}@kinmap.test`;
    const password = ` secret ${newId()}`;

    const up = await runAuth("signup", email, password, auth, "登录");
    expect(up.error).toBe("");

    const wrong = await runAuth("signin", email, "not the password", auth, "登录");
    expect(wrong.error).toMatch(/^登录 — \S/);

    const ok = await runAuth("signin", `  ${email}  `, password, auth, "Sign in");
    expect(ok).toEqual({ error: "", info: "" });
  });
});

// A server of our own that requires e-mail confirmation, so sign-up answers without a session.
const serverBin = process.env.KINMAP_BUILD_DIR ? join(process.env.KINMAP_BUILD_DIR, "cloud", "kinmap-cloud") : "";

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address() as { port: number };
      probe.close(() => resolve(port));
    });
  });
}

describe.skipIf(!serverBin || !existsSync(serverBin))("sign-up on a server that requires confirmation", () => {
  let server: ChildProcess | undefined;
  let dir = "";
  let url = "";
  let anonKey = "";

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), "kinmap-confirm-"));
    const port = await freePort();
    server = spawn(serverBin, ["--listen", "127.0.0.1", "--port", String(port), "--data", join(dir, "cloud.db"), "--require-confirmation"], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    await new Promise<void>((resolve, reject) => {
      let out = "";
      server!.stdout!.on("data", (chunk: Buffer) => {
        out += chunk.toString();
        const key = /^anon key: (\S+)$/m.exec(out)?.[1];
        if (key) {
          anonKey = key;
          resolve();
        }
      });
      server!.once("exit", (code) => reject(new Error(`confirmation server exited with ${code}`)));
    });
    url = `http://127.0.0.1:${port}`;
  });

  afterAll(() => {
    server?.kill();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it("shows the confirmation text after sign-up, and sign-in waits for the confirmation", async () => {
    const auth = clientAuth(testClient({ url, anonKey }));
    const email = `confirm-${newId()}@kinmap.test`;
    expect(await runAuth("signup", email, "password-1", auth, "登录")).toEqual({ error: "", info: SIGNUP_CONFIRM_TEXT });
    const early = await runAuth("signin", email, "password-1", auth, "登录");
    expect(early.error).toMatch(/^登录 — \S/);
  });
});
