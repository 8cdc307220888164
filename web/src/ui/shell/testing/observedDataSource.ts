// Wraps a real data source: records each call the shell makes, can make one chosen call fail
// (a fault injector: the call then never reaches the real source), and knows when every call
// it passed on has answered.
import type { DataSource } from "../../../data/dataSource";

export interface RecordedCall {
  op: string;
  args: unknown[];
}

export interface ObservedDataSource {
  dataSource: DataSource;
  calls: RecordedCall[];
  /** The calls of one operation, arguments only. */
  callsOf(op: string): unknown[][];
  /** The next call of `op` raises an Error with `message` instead of running. */
  failNext(op: string, message: string): void;
  /** Resolves when no call is in flight any more. */
  settled(): Promise<void>;
  /** Calls made to subscribe's callbacks: fires the latest subscriber's change callback. */
  emitChange(): void;
}

export function observeDataSource(inner: DataSource): ObservedDataSource {
  const calls: RecordedCall[] = [];
  const failures = new Map<string, string>();
  const inFlight = new Set<Promise<unknown>>();
  let latestCallback: (() => void) | null = null;

  const dataSource = new Proxy(inner, {
    get(target, prop, receiver) {
      const value = Reflect.get(target, prop, receiver);
      // An armed failure makes even an operation the source lacks answer with that failure.
      const armed = typeof prop === "string" && failures.has(prop);
      if ((typeof value !== "function" && !armed) || typeof prop !== "string") return value;
      return (...args: unknown[]) => {
        calls.push({ op: prop, args });
        const failure = failures.get(prop);
        if (failure !== undefined) {
          failures.delete(prop);
          const rejected = Promise.reject(new Error(failure));
          track(rejected);
          return rejected;
        }
        if (prop === "subscribe") {
          const [owner, callback] = args as [string, () => void];
          latestCallback = callback;
          const stop = (value as DataSource["subscribe"]).call(target, owner, callback);
          return () => {
            if (latestCallback === callback) latestCallback = null;
            stop();
          };
        }
        const result = (value as (...a: unknown[]) => unknown).apply(target, args);
        if (result instanceof Promise) track(result);
        return result;
      };
    },
  });

  function track(p: Promise<unknown>) {
    inFlight.add(p);
    const done = () => inFlight.delete(p);
    p.then(done, done);
  }

  return {
    dataSource,
    calls,
    callsOf: (op) => calls.filter((c) => c.op === op).map((c) => c.args),
    failNext: (op, message) => void failures.set(op, message),
    async settled() {
      // Answers start new calls (a full load's claim, then its load), so wait until quiet.
      for (let round = 0; round < 50; round++) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        if (inFlight.size === 0) {
          await new Promise((resolve) => setTimeout(resolve, 0));
          if (inFlight.size === 0) return;
        }
        await Promise.allSettled([...inFlight]);
      }
      throw new Error("the data source never went quiet");
    },
    emitChange() {
      latestCallback?.();
    },
  };
}
