-- wrk: a push of 500 contacts as one upsert on conflict "id" (every row an update after the first).
local file = io.open(os.getenv("BENCH_BODY"), "r")
wrk.method = "POST"
wrk.body = file:read("*a")
file:close()
wrk.headers["apikey"] = os.getenv("BENCH_KEY")
wrk.headers["Authorization"] = "Bearer " .. os.getenv("BENCH_TOKEN")
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Content-Profile"] = "public"
wrk.headers["Prefer"] = "resolution=merge-duplicates"
