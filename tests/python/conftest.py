import pytest


@pytest.fixture
def write_file(tmp_path):
    """Writes bytes or text to a fresh file and returns its path as a str."""
    counter = iter(range(1_000_000))

    def write(content, name=None):
        path = tmp_path / (name or f"graph-{next(counter)}.txt")
        path.write_bytes(content.encode() if isinstance(content, str) else content)
        return str(path)

    return write
