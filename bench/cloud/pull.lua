-- wrk: the first pull of a sync run (gt cursor, ordered by updated_at then id, 1,000 rows).
wrk.headers["apikey"] = os.getenv("BENCH_KEY")
wrk.headers["Authorization"] = "Bearer " .. os.getenv("BENCH_TOKEN")
wrk.headers["Accept-Profile"] = "public"
