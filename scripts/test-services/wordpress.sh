# A throwaway WordPress for the publishing tests, sourced by ./morvane.sh test (and bench).
# Starts MariaDB (its own data folder, a unix socket only, run as the mysql user) and WordPress
# from Debian's read-only /usr/share/wordpress, served by PHP's built-in web server on 127.0.0.1,
# installs the site and creates an application password through WordPress's own PHP functions.
# Exports WP_URL, WP_USER, WP_APP_PASSWORD (and WP_ADMIN_PASSWORD) and pushes its stop command onto
# service_stops. Nothing outside "$services_dir/wordpress" is written; nothing reaches the internet.
# Takes one to two seconds.

_morvane_wp_alive() { # PID $1 exists, is no zombie and, when $2 is given, runs program $2
    [ -n "${1:-}" ] && [ -r "/proc/$1/stat" ] || return 1
    [ -z "${2:-}" ] || [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$2" ] || return 1
    [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]
}

_morvane_wp_group_alive() { # a live php process is left in process group $1
    ps -e -o pgid=,stat=,comm= |
        awk -v g="$1" '$1 == g && $2 !~ /^Z/ && $3 == "php" { f = 1 } END { exit !f }'
}

morvane_wp_stop() {
    local t=$1 pid i
    [ -f "$t/.morvane_wp" ] || return 0
    # php -S with several workers: SIGTERM to the parent alone leaves the workers serving as
    # orphans, so the whole process group is signalled (setsid made its id the php's PID).
    pid=$(cat "$t/run/php.pid" 2>/dev/null || true)
    if [ -n "$pid" ] && _morvane_wp_group_alive "$pid"; then
        kill -TERM -- "-$pid" 2>/dev/null || true
        for i in $(seq 50); do _morvane_wp_group_alive "$pid" || break; sleep 0.05; done
        _morvane_wp_group_alive "$pid" && kill -KILL -- "-$pid" 2>/dev/null
    fi
    pid=$(cat "$t/run/mariadbd.pid" 2>/dev/null || true)
    if _morvane_wp_alive "$pid" mariadbd; then
        kill -TERM "$pid" 2>/dev/null || true
        for i in $(seq 300); do _morvane_wp_alive "$pid" mariadbd || break; sleep 0.05; done
        _morvane_wp_alive "$pid" mariadbd && kill -KILL "$pid" 2>/dev/null
    fi
    rm -rf "$t"
    return 0
}

_morvane_wp_fail() { # message, then log files whose tails are shown
    local f
    echo "wordpress: $1" >&2
    shift
    for f in "$@"; do [ -s "$f" ] && tail -n 15 "$f" >&2; done
    return 1
}

morvane_wp_start() {
    local t=$1 src=/usr/share/wordpress f i port rnd sock dbpw setup app sql=/usr/share/mysql
    for f in php mariadbd curl setsid; do
        command -v "$f" >/dev/null || { _morvane_wp_fail "$f is not installed"; return 1; }
    done
    [ -f "$src/wp-settings.php" ] || { _morvane_wp_fail "no WordPress in $src"; return 1; }
    id mysql >/dev/null 2>&1 || { _morvane_wp_fail "no 'mysql' user (mariadb-server)"; return 1; }

    sock=$t/run/mysqld.sock
    [ ${#sock} -lt 100 ] || { _morvane_wp_fail "socket path too long: $sock"; return 1; }
    mkdir -p "$t"
    chmod 711 "$t" # mariadbd runs as mysql and must pass through
    mkdir "$t/db" "$t/run" "$t/log" "$t/wp" "$t/tmp"
    chown mysql:mysql "$t/db" "$t/run"
    chmod 1777 "$t/tmp" # private temporary folder for mariadbd and php
    touch "$t/.morvane_wp"
    rnd=$(od -An -tx1 -N300 /dev/urandom | tr -d ' \n') # 600 hex digits: passwords and salts

    # Shadow document root: links into Debian's tree except wp-config.php (Debian's reads
    # /etc/wordpress) and wp-content (uploads must be writable). PHP resolves links in __DIR__,
    # so wp-load.php would find Debian's wp-config.php: auto_prepend_file pins ABSPATH here.
    ln -s "$src"/* "$t/wp/"
    rm "$t/wp/wp-config.php" "$t/wp/wp-content"
    mkdir -p "$t/wp/wp-content/uploads" "$t/wp/wp-content/mu-plugins"
    ln -s "$src/wp-content/themes" "$src/wp-content/plugins" "$t/wp/wp-content/"
    # WP_HTTP_BLOCK_EXTERNAL is looked at only after the host has been resolved; refuse earlier.
    cat >"$t/wp/wp-content/mu-plugins/offline.php" <<'EOF'
<?php
add_filter('pre_http_request', function ($pre, $args, $url) {
    $host = strtolower((string) parse_url($url, PHP_URL_HOST));
    return in_array($host, array('127.0.0.1', 'localhost', '[::1]'), true) ? $pre
        : new WP_Error('http_request_not_executed', 'Test site: outgoing HTTP is disabled.');
}, 1, 3);
EOF
    # Faults the tests need from the real site, by a marker in the post's title: an error after
    # the post is stored (a plugin failing in save_post), and a notice printed before the answer.
    cat >"$t/wp/wp-content/mu-plugins/test-faults.php" <<'EOF'
<?php
add_action('save_post', function ($id, $post) {
    if (strpos($post->post_title, 'FAIL-AFTER-SAVE') !== false) {
        status_header(500);
        header('Content-Type: application/json; charset=UTF-8');
        echo '{"code":"test_fault","message":"save_post failed"}';
        exit;
    }
    if (strpos($post->post_title, 'NOISE-BEFORE-ANSWER') !== false)
        echo "<br />\n<b>Notice</b>:  Undefined index: x in test-faults.php on line 12<br />\n";
}, 10, 2);
EOF
    printf "<?php if (!defined('ABSPATH')) define('ABSPATH', '%s/wp/');\n" "$t" >"$t/prepend.php"
    local ini=(-d "auto_prepend_file=$t/prepend.php" -d display_errors=0 -d log_errors=1
        -d "error_log=$t/log/php-errors.log" -d sendmail_path=/bin/true -d memory_limit=256M
        -d "sys_temp_dir=$t/tmp" -d "upload_tmp_dir=$t/tmp")

    # PHP first (it starts while the database initialises). Port 0: the kernel picks a free port
    # and php prints it. setsid gives it a process group of its own; sh records the real PID.
    # shellcheck disable=SC2016
    (PHP_CLI_SERVER_WORKERS=4 setsid sh -c 'echo $$ > "$0/run/php.pid"; exec "$@"' "$t" \
        php "${ini[@]}" -S 127.0.0.1:0 -t "$t/wp" </dev/null >"$t/log/php-server.log" 2>&1 &)

    # The database: the system tables only (the help tables and sys schema take most of
    # mariadb-install-db's time), then our database and user.
    dbpw=${rnd:0:24}
    local dbopts=(--innodb-log-file-size=8M --innodb-buffer-pool-size=16M
        --innodb-log-buffer-size=2M --aria-pagecache-buffer-size=2M --key-buffer-size=1M
        --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0
        --skip-innodb-adaptive-hash-index --max-connections=30 --innodb-fast-shutdown=3
        --skip-name-resolve "--tmpdir=$t/tmp")
    printf '%s\n' "FLUSH PRIVILEGES;" \
        "CREATE DATABASE wordpress CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;" \
        "CREATE USER 'wp'@'localhost' IDENTIFIED BY '$dbpw';" \
        "GRANT ALL PRIVILEGES ON wordpress.* TO 'wp'@'localhost';" >"$t/init.sql"
    if [ -f $sql/mysql_system_tables.sql ] && [ -f $sql/mysql_system_tables_data.sql ] &&
        [ -f $sql/mysql_performance_tables.sql ]; then
        {
            printf "create database if not exists mysql;\nuse mysql;\nSET @auth_root_socket='root';\n"
            cat $sql/mysql_system_tables.sql $sql/mysql_performance_tables.sql \
                $sql/mysql_system_tables_data.sql "$t/init.sql"
        } | mariadbd --no-defaults --bootstrap --datadir="$t/db" --user=mysql --log-warnings=0 \
            --enforce-storage-engine="" --max-allowed-packet=8M --net-buffer-length=16K \
            "${dbopts[@]}" >"$t/log/db-init.log" 2>&1
    else
        mariadb-install-db --no-defaults --datadir="$t/db" --user=mysql --skip-test-db \
            --auth-root-authentication-method=socket --extra-file="$t/init.sql" \
            "${dbopts[@]}" >"$t/log/db-init.log" 2>&1
    fi || { _morvane_wp_fail "database set-up failed" "$t/log/db-init.log"; return 1; }
    # shellcheck disable=SC2016
    (setsid sh -c 'echo $$ > "$0/run/mariadbd.pid"; exec "$@"' "$t" mariadbd --no-defaults \
        --datadir="$t/db" --socket="$sock" --pid-file="$t/run/mysqld.pid" --skip-networking \
        --user=mysql --log-error="$t/run/mysqld.err" "${dbopts[@]}" </dev/null >/dev/null 2>&1 &)

    port=
    for i in $(seq 200); do
        port=$(sed -n 's/.*Development Server (http:\/\/127\.0\.0\.1:\([0-9]*\)) started.*/\1/p' \
            "$t/log/php-server.log" 2>/dev/null | head -n1)
        [ -n "$port" ] && break
        sleep 0.05
    done
    [ -n "$port" ] || { _morvane_wp_fail "php -S did not start" "$t/log/php-server.log"; return 1; }
    local url="http://127.0.0.1:$port"

    {
        echo "<?php"
        echo "define('DB_NAME', 'wordpress'); define('DB_USER', 'wp'); define('DB_PASSWORD', '$dbpw');"
        echo "define('DB_HOST', 'localhost:$sock'); define('DB_CHARSET', 'utf8mb4'); define('DB_COLLATE', '');"
        i=48
        for f in AUTH_KEY SECURE_AUTH_KEY LOGGED_IN_KEY NONCE_KEY AUTH_SALT SECURE_AUTH_SALT \
            LOGGED_IN_SALT NONCE_SALT; do
            echo "define('$f', '${rnd:$i:64}');"
            i=$((i + 64))
        done
        cat <<EOF
\$table_prefix = 'wp_';
define('WP_HOME', '$url');
define('WP_SITEURL', '$url');
define('WP_ENVIRONMENT_TYPE', 'local');     // application passwords over plain HTTP
define('WP_HTTP_BLOCK_EXTERNAL', true);     // no outgoing HTTP except to the site itself
define('DISABLE_WP_CRON', true);            // no cron loopback requests, no update checks
define('AUTOMATIC_UPDATER_DISABLED', true);
define('WP_AUTO_UPDATE_CORE', false);
define('FS_METHOD', 'direct');
define('WP_DEBUG', false);
if (!defined('ABSPATH')) define('ABSPATH', __DIR__ . '/');
require_once ABSPATH . 'wp-settings.php';
EOF
    } >"$t/wp/wp-config.php"

    for i in $(seq 300); do
        [ -S "$sock" ] && break
        f=$(cat "$t/run/mariadbd.pid" 2>/dev/null || true)
        [ -n "$f" ] && ! _morvane_wp_alive "$f" && break # ended while starting
        sleep 0.05
    done
    [ -S "$sock" ] || { _morvane_wp_fail "mariadbd did not start" "$t/run/mysqld.err"; return 1; }

    # Install and create the application password with WordPress's own functions, through php -S
    # (so that its opcache is warm afterwards) from a one-off file with an unguessable name.
    setup=_setup_${rnd:560:32}.php
    cat >"$t/wp/$setup" <<'EOF'
<?php
define('WP_INSTALLING', true);
require ABSPATH . 'wp-load.php';
require_once ABSPATH . 'wp-admin/includes/upgrade.php';
// wp_install() probes pretty links with HTTP requests to the site: skip that, set them below.
add_filter('pre_option_permalink_structure', function () { return '/%postname%/'; });
$r = wp_install(wp_unslash($_POST['title']), wp_unslash($_POST['user']), wp_unslash($_POST['email']), true, '', $_POST['pass']);
remove_all_filters('pre_option_permalink_structure');
$GLOBALS['wp_rewrite']->set_permalink_structure('/%postname%/');   // /wp-json/ works under php -S
flush_rewrite_rules(false);
$app = WP_Application_Passwords::create_new_application_password($r['user_id'], array('name' => 'tests'));
if (is_wp_error($app)) { http_response_code(500); error_log($app->get_error_message()); exit; }
echo $app[0];
EOF
    local user=admin adminpw=${rnd:24:24}
    app=$(curl -sSf --data-urlencode "title=Morvane 测试站" --data-urlencode "user=$user" \
        --data-urlencode "email=admin@example.invalid" --data-urlencode "pass=$adminpw" \
        "$url/$setup" 2>"$t/log/setup.err") || app=
    rm -f "$t/wp/$setup"
    [ -n "$app" ] || {
        _morvane_wp_fail "WordPress install failed" "$t/log/setup.err" "$t/log/php-errors.log"
        return 1
    }
    export WP_URL=$url WP_USER=$user WP_APP_PASSWORD=$app WP_ADMIN_PASSWORD=$adminpw
}

if [ -z "${services_dir:-}" ]; then
    echo "wordpress: services_dir is not set (this file is sourced by ./morvane.sh test)" >&2
    return 1
fi
_morvane_wp_dir="$services_dir/wordpress"
service_stops+=("morvane_wp_stop '$_morvane_wp_dir'")
if ! morvane_wp_start "$_morvane_wp_dir"; then
    echo "wordpress: the test WordPress could not be started" >&2
    exit 1
fi
echo "wordpress: $WP_URL" >&2
